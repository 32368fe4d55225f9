/*
 * Runs the user's actions one at a time. Each of the seven action entry points opens a Scope on
 * the shared running flag and goes on only if it found the flag clear; otherwise it returns at
 * once, the file versions with false. Inside, they pass the stored parts to the use cases in the
 * action namespace. Files given without an action are first sorted by a log lookup, then
 * decrypted, then encrypted.
 */
#include "app/Actions.hpp"

#include <QDir>

#include "app/ABOUT.hpp"
#include "app/ActionSteps.hpp"
#include "app/SafetyNet.hpp"
#include "platform/ui/Forms.hpp"
#include "state/AppState.hpp"

namespace {

using action::Parts;

void ShowHelp(const Parts& p) {
    action::StopPrompt(p);
    action::Play(p, prompt::kHelp);
    p.forms.ShowModal(p.windows.about);
}

}  // namespace

Actions::Actions(const ActionParts& parts) : parts_(parts), backupFolder_(QDir::homePath()) {}

Actions::Scope::Scope(Actions& actions) : actions_(actions), entered_(!actions.running_) {
    // Set even when already true; the initializer above has read the old value by then.
    actions_.running_ = true;
}

Actions::Scope::~Scope() {
    // A refused Scope must leave the flag alone, or its end would let a second action start while
    // the first still runs.
    if (entered_) {
        actions_.running_ = false;
    }
}

void Actions::Key() {
    const Scope scope(*this);
    if (scope.Entered()) {
        action::LoadOrCreateKey(parts_);
    }
}

void Actions::Encrypt() {
    const Scope scope(*this);
    if (scope.Entered()) {
        action::EncryptChosenFile(parts_);
    }
}

void Actions::Decrypt() {
    const Scope scope(*this);
    if (scope.Entered()) {
        action::DecryptChosenFile(parts_);
    }
}

void Actions::Help() {
    const Scope scope(*this);
    if (scope.Entered()) {
        ShowHelp(parts_);
    }
}

bool Actions::EncryptFiles(const std::vector<Path>& files, const QStringList& refused) {
    const Scope scope(*this);
    return scope.Entered() && action::RunOnFiles(parts_, true, files, refused);
}

bool Actions::DecryptFiles(const std::vector<Path>& files, const QStringList& refused) {
    const Scope scope(*this);
    return scope.Entered() && action::RunOnFiles(parts_, false, files, refused);
}

bool Actions::EncryptOrDecryptFiles(const std::vector<Path>& files, const QStringList& refused) {
    const Scope scope(*this);
    if (!scope.Entered() || files.empty()) {
        return false;
    }
    const Parts& p = parts_;
    // The lookups below use the cipher, so the key is checked first.
    if (!action::KeyLoadedOrSaid(p)) {
        return false;
    }
    // The split is finished before either run, so files that decryption writes cannot change it.
    std::vector<Path> toDecrypt;
    std::vector<Path> toEncrypt;
    const auto count = static_cast<qsizetype>(files.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Path& file = files[static_cast<size_t>(i)];
        (action::OnRecord(p, file, action::OfBatch(i, count)) ? toDecrypt : toEncrypt)
            .push_back(file);
    }
    // The refused names are listed by the last run.
    const bool decrypted =
        action::RunOnFiles(p, false, toDecrypt, toEncrypt.empty() ? refused : QStringList());
    // An empty half gets no refused names, and RunOnFiles returns true for it, so it does not
    // spoil the result.
    const bool encrypted =
        action::RunOnFiles(p, true, toEncrypt, toEncrypt.empty() ? QStringList() : refused);
    // Joined only here, so a failed decryption does not skip the encryption.
    return decrypted && encrypted;
}

void Actions::BackUpKeyAndLog(QWidget* owner) {
    BackUpKeyAndLogClick(parts_.state, parts_.dialogs, parts_.longWork, owner, backupFolder_);
}

void Actions::OpenKeyFolder() {
    OpenKeyFolderClick(parts_.state, parts_.dialogs, parts_.webLink);
}
