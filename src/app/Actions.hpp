#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/ActionParts.hpp"
#include "base/Path.hpp"

// The main window's actions: Key, Encrypt, Decrypt and Help, the same on
// files dropped or named on the command line, the backup and the key's
// folder. Everything they read or change is given here; prompts play
// through `player`, long steps run through `longWork`.
class Actions {
public:
    explicit Actions(const ActionParts& parts);
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    void Key();
    void Encrypt();
    void Decrypt();
    void Help();

    // Encrypt and Decrypt on files dropped on the action's button: one file
    // runs the action with it as the open dialog's answer; several run as a
    // batch, each file its own transaction, the prompts once for all, one
    // closing message naming the files that failed.
    // One file given from outside has its encrypted copy suggested beside it.
    // `refused`: lines about names given with the files that are not files
    // to work on; they are listed in the batch's summary. True when every
    // file was done.
    bool EncryptFiles(const std::vector<Path>& files, const QStringList& refused = {});
    bool DecryptFiles(const std::vector<Path>& files, const QStringList& refused = {});
    // Files given without an action: those the log has a record of are
    // decrypted, the others encrypted (decryption first), as above.
    bool EncryptOrDecryptFiles(const std::vector<Path>& files, const QStringList& refused = {});

    // "Сохранить резервную копию…": asks for a folder over `owner`, writes and
    // checks the copies there as long work, and says how it went.
    void BackUpKeyAndLog(QWidget* owner);
    // "Открыть папку ключа": the data folder in the desktop's file manager.
    void OpenKeyFolder();

    // True from the start of an action to its end, its dialogs, boxes and
    // long work included.
    bool Running() const { return running_; }

    // The parts the actions work with, handed on to the steps they run.
    using Parts = ActionParts;

private:
    // One action at a time, however it was started (a click, a drop, a key):
    // an action started while another runs does nothing.
    class Scope {
    public:
        explicit Scope(Actions& actions);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool Entered() const { return entered_; }

    private:
        Actions& actions_;
        bool entered_;
    };

    Parts parts_;
    bool running_ = false;
    // The folder chosen last for a backup starts the next choice, within one run.
    QString backupFolder_;
};
