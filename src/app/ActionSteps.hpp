#pragma once

// What the actions' use cases (key, encrypt, decrypt, batches) share: the
// parts they are given, how a step runs as long work, how an action opens
// and ends, and the entry points each use case offers the others.

#include <QString>
#include <QStringList>
#include <type_traits>
#include <vector>

#include "app/ActionParts.hpp"
#include "app/LongWorkRunner.hpp"
#include "app/Prompts.hpp"
#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/Progress.hpp"
#include "cipher/FileTransform.hpp"
#include "platform/file/File.hpp"

class Brimvault;

namespace action {

using Parts = ActionParts;

// Paths go to the file system as its own bytes.
Path PathOf(const QString& fileName);
QString FileNameOf(const Path& path);
// A path's last part, as the user reads it.
QString DisplayName(const Path& path);

void StopPrompt(const Parts& p);
void Play(const Parts& p, const char* name);

enum class Stoppable { No, Yes };

// Runs one long step of an action through the long-work runner and waits
// for it; `what` and the file's name show in the progress window should it
// last. Returns what the step returned.
// `ofBatch` follows `what`: where in a batch the file is, or nothing.
template <class Step>
auto RunLongStep(const Parts& p, const char* what, const Path& path, Stoppable stoppable, Step step,
                 const QString& ofBatch = {}) {
    std::invoke_result_t<Step, Progress&> result{};
    p.longWork.Run(p.windows.owner, QString::fromUtf8(what) + ofBatch, DisplayName(path),
                   stoppable == Stoppable::Yes,
                   [&](Progress& progress) { result = step(progress); });
    return result;
}

// How an action ends: a result prompt, then its message box.
struct Ending {
    const char* prompt;
    const char* message;
};

namespace ending {
constexpr Ending kKeyLoaded{prompt::kKeyLoaded, "Ключевой файл загружен!"};
constexpr Ending kKeyAlreadyLoaded{prompt::kKeyAlreadyLoaded, "Ключевой файл уже загружен!"};
constexpr Ending kKeyReadFailed{prompt::kKeyReadFailed,
                                "Ошибка чтения или дешифровки ключевого файла!"};
constexpr Ending kKeyCreated{prompt::kKeyCreated, "Ключевой файл успешно создан!"};
constexpr Ending kKeyWriteFailed{prompt::kKeyWriteFailed, "Ошибка записи ключевого файла!"};
constexpr Ending kEncrypted{prompt::kEncrypted, "Файл зашифрован"};
constexpr Ending kEncryptFailed{prompt::kEncryptFailed, "Ошибка шифровки файла!"};
constexpr Ending kNoRecord{prompt::kNoRecord, "Лог-файл не содержит информации об этом файле!"};
constexpr Ending kDecrypted{prompt::kDecrypted, "Файл успешно дешифрован"};
constexpr Ending kDecryptFailed{prompt::kDecryptFailed, "Ошибка дешифровки файла!"};
}  // namespace ending

// What each file dialog is for, told to screen readers: the words of the
// recording played with it, which the screen reader's own speech covers.
namespace purpose {
constexpr const char kSourceToEncrypt[] = "Выберите файл для шифровки.";
constexpr const char kEncryptedDestination[] = "Укажите, куда сохранить зашифрованный файл.";
constexpr const char kSourceToDecrypt[] = "Выберите файл для дешифровки.";
constexpr const char kDecryptedDestination[] = "Укажите, куда сохранить дешифрованный файл.";
}  // namespace purpose

// Whether the prompt still playing is stopped before the outcome's own plays.
// Each action stops it where its steps say, which is not always right before
// its outcome.
enum class StopFirst { No, Yes };

// Ends an action with its outcome: the prompt plays, then the message shows,
// with the reason of a failure under it.
void Conclude(const Parts& p, const Ending& end, StopFirst stopFirst,
              FailureReason reason = FailureReason::kNone);

// Without a key no action on files can begin: the prompt playing stops and
// the "no key" prompt plays. True, with nothing played, when a key is loaded.
bool KeyLoadedOrSaid(const Parts& p);
// How an action on files opens: the prompt playing stops; without a key the
// "no key" prompt plays and the action ends there (false); otherwise
// `first` plays.
bool OpenWithKey(const Parts& p, const char* first);

// Where the destination's folder takes no new file, the destination itself
// may still be written, at the risk of its old content: the user decides.
// kCancelled when the user says no; otherwise what opening gave.
FileTransform::Done WithInPlaceAsked(const Parts& p, FileTransform& transform,
                                     const FileTransform::Done& opened, const Path& destination);

// How the transaction of one file ended, whichever operation ended it.
enum class Ended { kDone, kFailed, kCancelled };

// Each operation names its success kSuccess and its stop kCancelled.
template <typename Result>
Ended EndedBy(Result result) {
    if (result == Result::kSuccess) {
        return Ended::kDone;
    }
    return result == Result::kCancelled ? Ended::kCancelled : Ended::kFailed;
}

struct FileEnd {
    Ended result = Ended::kDone;
    FailureReason reason = FailureReason::kNone;
    bool declined = false;  // kCancelled because the user would not write in place
};

// The use cases, each in its own file.

// Key (KeyAction.cpp): the key file loaded, or created when there is none.
void LoadOrCreateKey(const Parts& p);

// Encrypt (EncryptAction.cpp). EncryptOne encrypts `source` into
// `destination` and records it, one transaction: it ends with the file
// recorded and in place, or with nothing written; kCancelled when the user
// stopped it or would not write in place. EncryptChosenFile is the action
// once started: the file from the open dialog; a file given from outside (a
// file manager) has its destination suggested beside it, as "name.enc".
// True when the file was encrypted.
FileEnd EncryptOne(const Parts& p, const Path& source, const Path& destination,
                   const QString& ofBatch);
bool EncryptChosenFile(const Parts& p, bool suggestBeside = false);

// Decrypt (DecryptAction.cpp).
// The encrypted file as the decryption's lookup found it: kept open until it
// is decrypted, so the very bytes looked up are the ones decrypted.
struct LookedUp {
    platform::File file;
    Measurement measured;
    Path recordedPath;
    FailureReason reason = FailureReason::kNone;
};
measure_file::Result LookUp(Brimvault& cipher, const Path& encrypted, const Progress& progress,
                            LookedUp& found);
// Decrypts the file `found` holds open (from `encrypted`) into `destination`,
// one transaction: the whole file in place, or nothing written. kCancelled
// when the user stopped it or would not write in place.
FileEnd DecryptOne(const Parts& p, LookedUp& found, const Path& encrypted, const Path& destination,
                   const QString& ofBatch);
// The Decrypt action once started: the file from the open dialog. True when
// the file was decrypted.
bool DecryptChosenFile(const Parts& p);

// Batches (BatchAction.cpp).
// Where in a batch a file is, for the progress window.
QString OfBatch(qsizetype index, qsizetype count);
// Whether the log has a record of `file`: its size and byte sum match one.
bool OnRecord(const Parts& p, const Path& file, const QString& ofBatch);
// One file runs the action as a click does, the open dialog answered with it;
// several run it as a batch, and so does one given with names that were
// refused, which its summary lists. True when every file was done.
bool RunOnFiles(const Parts& p, bool encrypt, const std::vector<Path>& files,
                const QStringList& refused);

}  // namespace action
