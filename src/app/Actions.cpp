#include "app/Actions.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/ABOUT.hpp"
#include "app/FileDialog.hpp"
#include "app/LongWorkRunner.hpp"
#include "app/Prompts.hpp"
#include "app/Reasons.hpp"
#include "app/SafetyNet.hpp"
#include "base/Progress.hpp"
#include "base/ResultCode.hpp"
#include "base/Secret.hpp"
#include "cipher/FileTransform.hpp"
#include "cipher/Transaction.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "platform/ui/LongWork.hpp"
#include "platform/ui/MediaPlayer.hpp"
#include "state/AppState.hpp"

namespace {

// Paths go to the file system as its own bytes.
Path PathOf(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString FileNameOf(const Path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.Bytes()));
}

// A path's last part, as the user reads it.
QString DisplayName(const Path& path) {
    return FileNameOf(platform::NameOf(path));
}

using Parts = Actions::Parts;

void StopPrompt(const Parts& p) {
    StopPromptIfPlaying(p.player);
}

void Play(const Parts& p, const char* name) {
    PlayPrompt(p.player, p.state.promptFolder, name);
}

enum class Stoppable { No, Yes };

// Runs one long step of an action through the long-work runner and waits
// for it; `what` and the file's name show in the progress window should it
// last. Returns what the step returned.
// `ofBatch` follows `what`: where in a batch the file is, or nothing.
template <class Step>
auto RunLongStep(const Parts& p, const char* what, const Path& path, Stoppable stoppable, Step step,
                 const QString& ofBatch = {}) {
    std::invoke_result_t<Step, Progress&> result{};
    p.longWork.Run(p.windows.owner, QString::fromUtf8(what) + ofBatch,
                   QFileInfo(FileNameOf(path)).fileName(), stoppable == Stoppable::Yes,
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
              FailureReason reason = FailureReason::kNone) {
    if (stopFirst == StopFirst::Yes) {
        StopPrompt(p);
    }
    Play(p, end.prompt);
    ShowMessage(p.dialogs, end.message, ReasonText(reason));
}

// Where the destination's folder takes no new file, the destination itself
// may still be written, at the risk of its old content: the user decides.
// kCancelled when the user says no; otherwise what opening gave.
FileTransform::Done WithInPlaceAsked(const Parts& p, FileTransform& transform,
                                     const FileTransform::Done& opened, const Path& destination) {
    if (opened != encrypt_file::kCannotCreateDestination || !transform.FolderRefuses()) {
        return opened;
    }
    const QString name = FileNameOf(destination);
    if (!p.dialogs.AskYesNo(
            QString::fromUtf8("В папке файла «%1» нельзя создать новый файл. Записать прямо в "
                              "этот файл?")
                .arg(QFileInfo(name).fileName()),
            QString::fromUtf8("Если запись не удастся, прежнее содержимое файла будет "
                              "потеряно."))) {
        return {encrypt_file::kCancelled, FailureReason::kCancelled};
    }
    const FileTransform::Done inPlace = transform.OpenInPlace();
    return inPlace.Succeeded() ? inPlace : opened;
}

// Shows the pass-phrase dialog; true when it was confirmed with "OK".
bool AskPassPhrase(const Parts& p) {
    p.state.passPhraseConfirmed = false;
    p.forms.ShowModal(p.windows.passPhrase);
    return p.state.passPhraseConfirmed;
}

SecretBytes PasswordFromPassPhrase(const Parts& p) {
    AppState& state = p.state;
    int32_t length = 0;
    for (const SecretBytes& part : state.passPhraseParts) {
        length += static_cast<int32_t>(part.size());
    }
    return DerivePassword(length, state.passPhraseParts.data(),
                          static_cast<int32_t>(state.passPhraseParts.size()));
}

// A typo in a new pass phrase, hidden behind the asterisks, would lock the
// user out of every file encrypted under the key: the phrase is typed again
// into the cleared dialog and must match. False when the repeat is closed
// without "OK", or differs (a message says so); nothing is written then.
bool PassPhraseRepeated(const Parts& p) {
    AppState& state = p.state;
    const std::array<SecretBytes, 6> first = state.passPhraseParts;
    p.windows.passPhrase.AskToRepeat(true);
    const bool confirmed = AskPassPhrase(p);
    p.windows.passPhrase.AskToRepeat(false);
    if (!confirmed) {
        return false;
    }
    if (state.passPhraseParts != first) {
        p.dialogs.ShowMessageWithInfo(
            QStringLiteral("Парольные фразы не совпадают!"),
            QStringLiteral("Ключевой файл не создан. Нажмите «Ключ» и введите новую парольную "
                           "фразу ещё раз, оба раза одинаково."));
        return false;
    }
    return true;
}

// Where the new key file and its log lie, and what they are worth.
QString KeyCreatedInfo(const Parts& p) {
    return QStringLiteral(
               "Ключевой файл и лог-файл хранятся в папке:\n%1\n\n"
               "Для дешифровки любого зашифрованного файла нужны оба: без них файлы не "
               "восстановить. Сохраните их копию в другом месте (на другом диске): "
               "«Сохранить резервную копию…» в меню главного окна (правая кнопка мыши) "
               "или в окне «О программе».")
        .arg(FileNameOf(p.state.dataFolder));
}

void CreateKeyFile(const Parts& p) {
    AppState& state = p.state;
    if (!AskPassPhrase(p)) {
        return;
    }
    if (!PassPhraseRepeated(p)) {
        return;
    }
    const SecretBytes password = PasswordFromPassPhrase(p);
    StopPrompt(p);
    Play(p, prompt::kKeyParameters);
    state.requestedKeyCount = 0;
    p.forms.ShowModal(p.windows.keyCreation);
    if (state.requestedKeyCount == 0) {
        return;
    }
    // Made aside and taken over only when complete: a stopped generation ends
    // as closing the creation dialog does, with nothing changed.
    KeyFile fresh;
    const generate::Result generated = RunLongStep(
        p, "Создание ключа", state.keyFilePath, Stoppable::Yes, [&](Progress& progress) {
            return fresh.Generate(static_cast<uint32_t>(state.requestedKeyCount),
                                  static_cast<uint32_t>(state.requestedKeyFileSize),
                                  state.requestedSetBitPercentage, &progress);
        });
    if (generated == generate::kCancelled) {
        return;
    }
    *state.keyObject = std::move(fresh);
    StopPrompt(p);
    // The user's data folder appears with the first key file; if it cannot be
    // made, the save fails and says so.
    platform::MakePrivateFolder(state.dataFolder);
    // A key file another copy of the program created meanwhile is never replaced.
    const save_key_file::Result saved =
        RunLongStep(p, "Запись ключевого файла", state.keyFilePath, Stoppable::No, [&](Progress&) {
            return SaveKeyFile(*state.keyObject, state.keyFilePath, password,
                               KeyFileTarget::NewOnly);
        });
    if (saved != save_key_file::kSuccess) {
        Conclude(p, ending::kKeyWriteFailed, StopFirst::No);
        return;
    }
    Play(p, ending::kKeyCreated.prompt);
    p.dialogs.ShowMessageWithInfo(QString::fromUtf8(ending::kKeyCreated.message),
                                  KeyCreatedInfo(p));
}

// After a key loaded: a log taken from its copy, or lost with its copy, is
// said (no prompt of its own, as for the log's other message), with the
// files kept aside named.
void TellWhatTheLogLoadKeptAside(const Parts& p) {
    const AppState& state = p.state;
    const Brimvault& cipher = *state.cipherObject;
    const EncryptionLog::SetAside& aside = cipher.LogKeptAside();
    const QString log = FileNameOf(state.logFilePath);
    const QString copy = FileNameOf(platform::LogCopyPathFor(state.logFilePath));
    if (cipher.LogRestoredFromCopy()) {
        QString info = QStringLiteral(
                           "Лог-файл «%1» пропал или повреждён. Все записи взяты из его копии "
                           "«%2» в той же папке, и лог-файл записан заново.")
                           .arg(log, copy);
        if (!aside.log.Empty()) {
            info += QStringLiteral("\n\nПовреждённый лог-файл сохранён под именем «%1».")
                        .arg(DisplayName(aside.log));
        }
        p.dialogs.ShowMessageWithInfo(QStringLiteral("Лог-файл восстановлен из его копии!"), info);
        return;
    }
    if (!aside.lostLog) {
        return;
    }
    const QString kept =
        aside.copy.Empty()
            ? QStringLiteral(
                  "Копию не удалось переименовать: сохраните её сами, пока не "
                  "зашифрован ни один новый файл, иначе она будет заменена.")
            : QStringLiteral("Копия сохранена под именем «%1» и не будет ни заменена, ни удалена.")
                  .arg(DisplayName(aside.copy));
    p.dialogs.ShowMessageWithInfo(
        QStringLiteral("Лог-файл потерян!"),
        QStringLiteral("Лог-файла «%1» нет, а его копия «%2» не читается этим ключом. %3\n\n"
                       "Без лог-файла файлы, зашифрованные раньше, дешифровать нельзя. "
                       "Восстановите лог-файл из резервной копии, пока не зашифрован ни один "
                       "новый файл: закройте программу, положите копию лог-файла в папку "
                       "ключа и запустите программу снова. Иначе новые зашифрованные файлы "
                       "записываются в новый лог-файл.")
            .arg(log, copy, kept));
}

void LoadKey(const Parts& p) {
    AppState& state = p.state;
    if (!AskPassPhrase(p)) {
        return;
    }
    const SecretBytes password = PasswordFromPassPhrase(p);
    if (const load_key_file::Result loaded = RunLongStep(
            p, "Чтение ключевого файла", state.keyFilePath, Stoppable::No,
            [&](Progress&) { return LoadKeyFile(*state.keyObject, state.keyFilePath, password); });
        loaded != load_key_file::kSuccess) {
        StopPrompt(p);
        Play(p, ending::kKeyReadFailed.prompt);
        p.dialogs.ShowMessageWithInfo(QString::fromUtf8(ending::kKeyReadFailed.message),
                                      KeyLoadFailureText(loaded, FileNameOf(state.keyFilePath)));
        return;
    }
    if (RunLongStep(p, "Чтение лог-файла", state.logFilePath, Stoppable::No, [&](Progress&) {
            return state.cipherObject->LoadLog(state.logFilePath);
        }) != load_log::kSuccess) {
        // No prompt of its own: the one playing goes on.
        p.dialogs.ShowMessageWithInfo(
            QStringLiteral("Ошибка чтения или дешифровки лог-файла!"),
            QStringLiteral(
                "Лог-файл «%1» не читается этим ключом: он повреждён или записан с другим "
                "ключевым файлом, и его копии, которая могла бы его заменить, нет или она "
                "тоже не читается. Ключ не загружен, файлы не изменены.\n\n"
                "Восстановите лог-файл из резервной копии. Если копии нет, переименуйте или "
                "уберите лог-файл из папки: тогда ключ загрузится с новым лог-файлом, но "
                "файлы, зашифрованные раньше, дешифровать будет нельзя.")
                .arg(FileNameOf(state.logFilePath)));
        return;
    }
    state.keyLoaded = true;
    p.windows.keyButton->setToolTip(QStringLiteral("Ключевой файл загружен"));
    p.windows.encryptButton->setToolTip(
        QStringLiteral("Нажмите на кнопку чтобы выбрать файл для шифровки"));
    p.windows.decryptButton->setToolTip(
        QStringLiteral("Нажмите на кнопку чтобы выбрать файл для дешифровки"));
    Conclude(p, ending::kKeyLoaded, StopFirst::No);
    TellWhatTheLogLoadKeptAside(p);
}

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

// Encrypts `source` into `destination` and records it, one transaction: it
// ends with the file recorded and in place, or with nothing written.
// kCancelled when the user stopped it or would not write in place.
FileEnd EncryptOne(const Parts& p, const Path& source, const Path& destination,
                   const QString& ofBatch) {
    AppState& state = p.state;
    Brimvault& cipher = *state.cipherObject;
    // A path the log cannot record is refused before anything is written, so
    // no encrypted file ever exists without its record.
    const bool recordable =
        Brimvault::CanBeRecorded(source) && Brimvault::CanBeRecorded(destination);
    FileTransform transform;
    FileEnd end{Ended::kFailed, FailureReason::kUnrecordablePath};
    if (recordable) {
        FileTransform::Done result = WithInPlaceAsked(
            p, transform, transform.Open(ReadFrom(source), WriteTo(destination), cipher.ownFiles),
            destination);
        if (result == encrypt_file::kCancelled) {
            end.result = Ended::kCancelled;
            end.declined = true;
            return end;
        }
        state.keyObject->NewPositions();
        if (result.Succeeded()) {
            result = RunLongStep(
                p, "Шифровка файла", source, Stoppable::Yes,
                [&](Progress& progress) {
                    return transform.Run(*cipher.keyFile, cipher.blockSize, false, &progress);
                },
                ofBatch);
        }
        end.result = EndedBy(result.code);
        end.reason = result.reason;
    }
    if (end.result == Ended::kCancelled) {
        return end;
    }
    StopPrompt(p);
    // The record is saved before the encrypted file is put in place, and
    // both happen or neither does.
    if (end.result == Ended::kDone) {
        const Outcome<record_and_place::Result> recorded = RunLongStep(
            p, "Запись лог-файла", state.logFilePath, Stoppable::Yes,
            [&](Progress& progress) {
                return RecordAndPlace(cipher, transform, ReadFrom(source), WriteTo(destination),
                                      state.logFilePath, &progress);
            },
            ofBatch);
        end.result = EndedBy(recorded.code);
        end.reason = recorded.reason;
    }
    return end;
}

// The Key action: the key file loaded, or created when there is none.
void LoadOrCreateKey(const Parts& p) {
    StopPrompt(p);
    if (p.state.keyLoaded) {
        Conclude(p, ending::kKeyAlreadyLoaded, StopFirst::No);
        return;
    }
    Play(p, prompt::kPassPhrase);
    // Only a missing key file is created: one that cannot be looked up fails
    // as a key file that cannot be read, and is never replaced.
    if (!platform::NoFileAt(p.state.keyFilePath)) {
        LoadKey(p);
    } else {
        CreateKeyFile(p);
    }
}

// The Encrypt action once started: the file from the open dialog. A file
// given from outside (a file manager) has its destination suggested beside
// it, as "name.enc". True when the file was encrypted.
bool EncryptChosenFile(const Parts& p, bool suggestBeside = false) {
    AppState& state = p.state;
    const ActionWindows& form = p.windows;
    StopPrompt(p);
    if (!state.keyLoaded) {
        Play(p, prompt::kNoKey);
        return false;
    }
    Play(p, prompt::kChooseToEncrypt);
    if (!form.openDialog.Execute(form.owner, QString::fromUtf8(purpose::kSourceToEncrypt))) {
        return false;
    }
    const Path source = form.openDialog.ChosenPath();
    if (suggestBeside) {
        form.saveDialog.Suggest(Path(source.Bytes() + ".enc"));
    }
    StopPrompt(p);
    Play(p, prompt::kChooseDestination);
    if (!form.saveDialog.Execute(form.owner, QString::fromUtf8(purpose::kEncryptedDestination))) {
        return false;
    }
    const FileEnd end = EncryptOne(p, source, form.saveDialog.ChosenPath(), QString());
    if (end.result == Ended::kCancelled) {
        return false;  // stopped by the user: nothing written, nothing to report
    }
    Conclude(p, end.result == Ended::kDone ? ending::kEncrypted : ending::kEncryptFailed,
             StopFirst::No, end.reason);
    return end.result == Ended::kDone;
}

// The encrypted file as the decryption's lookup found it: kept open until it
// is decrypted, so the very bytes looked up are the ones decrypted.
struct LookedUp {
    platform::File file;
    Measurement measured;
    Path recordedPath;
    FailureReason reason = FailureReason::kNone;
};

measure_file::Result LookUp(Brimvault& cipher, const Path& encrypted, const Progress& progress,
                            LookedUp& found) {
    found.file = platform::File::OpenForReading(encrypted);
    if (!found.file.IsOpen()) {
        found.reason = found.file.Reason();
        return measure_file::kCannotOpen;
    }
    const Outcome<measure_file::Result> measured =
        MeasureOpenFile(found.file, cipher.blockSize, &progress, found.measured);
    if (!measured.Succeeded()) {
        found.reason = measured.reason;
        return measured.code;
    }
    found.recordedPath = cipher.FindRecord(found.measured.size, found.measured.byteSum);
    return measure_file::kSuccess;
}

// Decrypts the file `found` holds open (from `encrypted`) into `destination`,
// one transaction: the whole file in place, or nothing written. kCancelled
// when the user stopped it or would not write in place.
FileEnd DecryptOne(const Parts& p, LookedUp& found, const Path& encrypted, const Path& destination,
                   const QString& ofBatch) {
    Brimvault& cipher = *p.state.cipherObject;
    FileTransform transform;
    FileEnd end;
    FileTransform::Done result =
        WithInPlaceAsked(p, transform,
                         transform.Open(std::move(found.file), found.measured, WriteTo(destination),
                                        cipher.ownFiles),
                         destination);
    if (result == encrypt_file::kCancelled) {
        end.result = Ended::kCancelled;
        end.declined = true;
        return end;
    }
    if (result.Succeeded()) {
        result = RunLongStep(
            p, "Дешифровка файла", encrypted, Stoppable::Yes,
            [&](Progress& progress) {
                const FileTransform::Done run =
                    transform.Run(*cipher.keyFile, cipher.blockSize, true, &progress);
                return run.Succeeded() ? transform.Commit() : run;
            },
            ofBatch);
    }
    end.result = EndedBy(result.code);
    end.reason = result.reason;
    return end;
}

// The Decrypt action once started: the file from the open dialog. True when
// the file was decrypted.
bool DecryptChosenFile(const Parts& p) {
    AppState& state = p.state;
    const ActionWindows& form = p.windows;
    StopPrompt(p);
    if (!state.keyLoaded) {
        Play(p, prompt::kNoKey);
        return false;
    }
    Play(p, prompt::kChooseToDecrypt);
    if (!form.openDialog.Execute(form.owner, QString::fromUtf8(purpose::kSourceToDecrypt))) {
        return false;
    }
    const Path encrypted = form.openDialog.ChosenPath();
    Brimvault& cipher = *state.cipherObject;
    state.keyObject->NewPositions();
    LookedUp found;
    const measure_file::Result lookedUp =
        RunLongStep(p, "Поиск файла в лог-файле", encrypted, Stoppable::Yes,
                    [&](Progress& progress) { return LookUp(cipher, encrypted, progress, found); });
    if (lookedUp == measure_file::kCancelled) {
        return false;  // stopped by the user: the file may well have a record
    }
    if (found.recordedPath.Empty()) {
        Conclude(p, ending::kNoRecord, StopFirst::Yes, found.reason);
        return false;
    }
    form.saveDialog.Suggest(found.recordedPath);
    StopPrompt(p);
    Play(p, prompt::kChooseDestination);
    if (!form.saveDialog.Execute(form.owner, QString::fromUtf8(purpose::kDecryptedDestination))) {
        return false;
    }
    const FileEnd end = DecryptOne(p, found, encrypted, form.saveDialog.ChosenPath(), QString());
    if (end.result == Ended::kCancelled) {
        return false;
    }
    Conclude(p, end.result == Ended::kDone ? ending::kDecrypted : ending::kDecryptFailed,
             StopFirst::Yes, end.reason);
    return end.result == Ended::kDone;
}

// Where in a batch a file is, for the progress window.
QString OfBatch(qsizetype index, qsizetype count) {
    return QStringLiteral(" (файл %1 из %2)").arg(index + 1).arg(count);
}

// The batch's one question about files that exist: asked for each until the
// user answers "for all".
class ReplaceQuestion {
public:
    explicit ReplaceQuestion(platform::Dialogs& dialogs) : dialogs_(dialogs) {}

    // True when `target` may be written: nothing is there, or the user agreed.
    bool Allows(const Path& target) {
        if (!platform::EntryAt(target) || all_ == All::Yes) {
            return true;
        }
        if (all_ == All::No) {
            return false;
        }
        const platform::ReplaceAnswer answer = dialogs_.AskReplace(
            QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(DisplayName(target)),
            QStringLiteral("Прежнее содержимое файла будет потеряно. Папка: %1")
                .arg(FileNameOf(platform::FolderOrHere(target))));
        if (answer == platform::ReplaceAnswer::YesToAll) {
            all_ = All::Yes;
        } else if (answer == platform::ReplaceAnswer::NoToAll) {
            all_ = All::No;
        }
        return answer == platform::ReplaceAnswer::Yes ||
               answer == platform::ReplaceAnswer::YesToAll;
    }

private:
    enum class All { Undecided, Yes, No };
    platform::Dialogs& dialogs_;
    All all_ = All::Undecided;
};

// The files a batch reads and the ones it has put in place, by device and
// inode: an output that would land on one of them gets a name of its own
// instead ("x.bin (2).enc"), so a batch never replaces its own input or what
// it wrote, and the replace question is only ever about other files that
// were there before.
class BatchOutputs {
public:
    explicit BatchOutputs(const std::vector<Path>& sources) {
        for (const Path& source : sources) {
            Placed(source);
        }
    }

    // Where the output for `target` goes: `target` itself, or the first
    // "name (k).ext" beside it where nothing is.
    Path Free(const Path& target) const {
        if (!Wrote(target)) {
            return target;
        }
        for (int k = 2;; ++k) {
            const Path candidate = Numbered(target, k);
            if (!platform::EntryAt(candidate)) {
                return candidate;  // free, or the write says why not
            }
        }
    }

    void Placed(const Path& output) {
        if (const platform::FileIdentity id = platform::IdentityAt(output); id.exists) {
            written_.emplace_back(id.device, id.inode);
        }
    }

private:
    bool Wrote(const Path& target) const {
        const platform::FileIdentity id = platform::IdentityAt(target);
        return id.exists && std::find(written_.begin(), written_.end(),
                                      std::pair(id.device, id.inode)) != written_.end();
    }

    // "name (k).ext": the number before the last extension, if there is one.
    static Path Numbered(const Path& path, int k) {
        const Text name = platform::NameOf(path);
        const size_t dot = name.rfind('.');
        const size_t at = dot == Text::npos || dot == 0 ? name.size() : dot;
        const Text numbered = name.substr(0, at) + " (" + std::to_string(k) + ")" + name.substr(at);
        return platform::Joined(platform::FolderOf(path), numbered);
    }

    std::vector<std::pair<uint64_t, uint64_t>> written_;  // device and inode
};

// How the files of a batch went, for its closing message.
class BatchTally {
public:
    // `refused`: lines about names the request gave that were not files,
    // counted among the batch's files as not done.
    BatchTally(qsizetype count, const Ending& failed, const QStringList& refused)
        : count_(count + refused.size()), failed_(failed), details_(refused) {}

    // Takes how one file ended; false when the user stopped it, and with it
    // the batch.
    bool Take(const Path& file, const FileEnd& end) {
        if (end.result == Ended::kDone) {
            ++succeeded_;
            return true;
        }
        if (end.result == Ended::kCancelled && !end.declined) {
            stopped_ = true;
            return false;
        }
        if (end.declined) {
            Failed(file, QStringLiteral("Файл не записан: запись прямо в файл отменена."));
        } else {
            const QString reason = ReasonText(end.reason);
            Failed(file, reason.isEmpty() ? QString::fromUtf8(failed_.message) : reason);
        }
        return true;
    }

    void Failed(const Path& file, const QString& why) {
        details_ << QStringLiteral("«%1»: %2").arg(DisplayName(file), why);
    }

    // The user asked the batch to end after the file before.
    void Stopped() { stopped_ = true; }

    // An output that got a name of its own, as a file of the batch (one it
    // reads or wrote) has the usual one: said after the failures.
    void Renamed(const Path& file, const Path& wanted, const Path& used) {
        renamed_ << QStringLiteral("«%1» записан как «%2»: «%3» — файл этой же работы.")
                        .arg(DisplayName(file), DisplayName(used), DisplayName(wanted));
    }

    // The result prompt, then one message: how many files were done, which
    // were not and why. A stopped batch has no result prompt, as a stopped
    // single action has none. The message names a few files; the whole
    // list is in its details, so that it stays on the screen. True when
    // every file was done.
    bool Conclude(const Parts& p, const Ending& succeeded, const char* doneHeading) const {
        StopPrompt(p);
        const bool allDone = succeeded_ == count_;
        if (!stopped_) {
            Play(p, allDone ? succeeded.prompt : failed_.prompt);
        }
        const QString heading = QString::fromUtf8(doneHeading).arg(succeeded_).arg(count_);
        const QStringList lines = details_ + renamed_;
        if (lines.isEmpty() && !stopped_) {
            p.dialogs.ShowMessage(heading);
            return allDone;
        }
        QStringList shown = lines.mid(0, kNamesShown);
        QString details;
        if (lines.size() > kNamesShown) {
            shown << QStringLiteral("…и ещё %1 (весь список — в подробностях).")
                         .arg(lines.size() - kNamesShown);
            details = lines.join(QLatin1Char('\n'));
        }
        if (stopped_) {
            shown << QStringLiteral("Работа остановлена: не обработано файлов: %1.")
                         .arg(count_ - succeeded_ - details_.size());
        }
        p.dialogs.ShowSummary(heading, shown.join(QLatin1Char('\n')), details, !allDone);
        return allDone;
    }

private:
    static constexpr qsizetype kNamesShown = 5;

    qsizetype count_;
    const Ending& failed_;
    qsizetype succeeded_ = 0;
    bool stopped_ = false;
    QStringList details_;
    QStringList renamed_;
};

// The bytes a batch's steps are expected to report: each file read `passes`
// times.
uint64_t BatchBytes(const std::vector<Path>& files, int passes) {
    uint64_t total = 0;
    for (const Path& file : files) {
        total += static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(FileNameOf(file)).size())) *
                 static_cast<uint64_t>(passes);
    }
    return total;
}

// Where a batch has got, in its one progress window, and whether the user
// asked it to end; a runner without windows gives no window and no stop.
class BatchWindow {
public:
    BatchWindow(const Parts& p, const char* description, const std::vector<Path>& files, int passes)
        : window_(p.longWork.StartBatch(p.windows.owner, QString::fromUtf8(description),
                                        static_cast<qsizetype>(files.size()),
                                        BatchBytes(files, passes))) {}

    // False when the user asked the batch to end before file `index`.
    bool Next(qsizetype index, const Path& file) {
        if (window_ == nullptr) {
            return true;
        }
        if (window_->StopRequested()) {
            return false;
        }
        window_->StartFile(index, DisplayName(file));
        return true;
    }

    // Gone before the summary shows.
    void Close() { window_.reset(); }

private:
    std::unique_ptr<platform::BatchProgress> window_;
};

// The file's folder, the one a folder dialog starts in.
QString FolderOf(const Path& file) {
    return FileNameOf(platform::FolderOrHere(file));
}

// Takes the output of `file` for `target` through the batch's checks: a
// name of the batch's own taken already gives another (said in the summary),
// a file that was there before is replaced only when the user agrees.
// Empty when the file is not to be written.
Path OutputFor(const Path& file, const Path& target, BatchOutputs& outputs,
               ReplaceQuestion& replace, BatchTally& tally) {
    const Path output = outputs.Free(target);
    if (!replace.Allows(output)) {
        tally.Failed(
            file,
            QStringLiteral("Файл «%1» уже существует и не заменён.").arg(DisplayName(output)));
        return Path();
    }
    if (output != target) {
        tally.Renamed(file, target, output);
    }
    return output;
}

bool EncryptBatch(const Parts& p, const std::vector<Path>& files, const QStringList& refused) {
    StopPrompt(p);
    if (!p.state.keyLoaded) {
        Play(p, prompt::kNoKey);
        return false;
    }
    Play(p, prompt::kChooseToEncrypt);
    QString folder = FolderOf(files.front());
    if (!p.dialogs.ExecuteFolderDialog(
            p.windows.owner, QStringLiteral("Укажите папку для зашифрованных файлов"), folder)) {
        return false;
    }
    const auto count = static_cast<qsizetype>(files.size());
    BatchTally tally(count, ending::kEncryptFailed, refused);
    ReplaceQuestion replace(p.dialogs);
    BatchOutputs outputs(files);
    BatchWindow window(p, "Шифровка файлов", files, 1);
    for (qsizetype i = 0; i < count; ++i) {
        const Path& file = files[static_cast<size_t>(i)];
        if (!window.Next(i, file)) {
            tally.Stopped();
            break;
        }
        const Path output =
            OutputFor(file, platform::Joined(PathOf(folder), platform::NameOf(file) + ".enc"),
                      outputs, replace, tally);
        if (output.Empty()) {
            continue;
        }
        const FileEnd end = EncryptOne(p, file, output, OfBatch(i, count));
        if (end.result == Ended::kDone) {
            outputs.Placed(output);
        }
        if (!tally.Take(file, end)) {
            break;
        }
    }
    window.Close();
    return tally.Conclude(p, ending::kEncrypted, "Зашифровано файлов: %1 из %2.");
}

bool DecryptBatch(const Parts& p, const std::vector<Path>& files, const QStringList& refused) {
    AppState& state = p.state;
    StopPrompt(p);
    if (!state.keyLoaded) {
        Play(p, prompt::kNoKey);
        return false;
    }
    Play(p, prompt::kChooseToDecrypt);
    const bool recordedPlaces = p.dialogs.AskYesNo(
        QStringLiteral("Дешифровать файлы туда, где они были до шифровки?"),
        QStringLiteral("«Да» — каждый файл на своё прежнее место. «Нет» — выбрать одну папку для "
                       "всех файлов."));
    QString folder = FolderOf(files.front());
    if (!recordedPlaces &&
        !p.dialogs.ExecuteFolderDialog(
            p.windows.owner, QStringLiteral("Укажите папку для дешифрованных файлов"), folder)) {
        return false;
    }
    Brimvault& cipher = *state.cipherObject;
    const auto count = static_cast<qsizetype>(files.size());
    BatchTally tally(count, ending::kDecryptFailed, refused);
    ReplaceQuestion replace(p.dialogs);
    BatchOutputs outputs(files);
    // Each file is read twice: looked up, then decrypted.
    BatchWindow window(p, "Дешифровка файлов", files, 2);
    for (qsizetype i = 0; i < count; ++i) {
        const Path& encrypted = files[static_cast<size_t>(i)];
        if (!window.Next(i, encrypted)) {
            tally.Stopped();
            break;
        }
        state.keyObject->NewPositions();
        LookedUp found;
        FileEnd end;
        end.result = EndedBy(RunLongStep(
            p, "Поиск файла в лог-файле", encrypted, Stoppable::Yes,
            [&](Progress& progress) { return LookUp(cipher, encrypted, progress, found); },
            OfBatch(i, count)));
        if (end.result == Ended::kCancelled) {
            tally.Take(encrypted, end);
            break;
        }
        if (found.recordedPath.Empty()) {
            const QString reason = ReasonText(found.reason);
            tally.Failed(encrypted,
                         reason.isEmpty() ? QString::fromUtf8(ending::kNoRecord.message) : reason);
            continue;
        }
        const Path target =
            recordedPlaces ? found.recordedPath
                           : platform::Joined(PathOf(folder), platform::NameOf(found.recordedPath));
        const Path output = OutputFor(encrypted, target, outputs, replace, tally);
        if (output.Empty()) {
            continue;
        }
        end = DecryptOne(p, found, encrypted, output, OfBatch(i, count));
        if (end.result == Ended::kDone) {
            outputs.Placed(output);
        }
        if (!tally.Take(encrypted, end)) {
            break;
        }
    }
    window.Close();
    return tally.Conclude(p, ending::kDecrypted, "Дешифровано файлов: %1 из %2.");
}

// Whether the log has a record of `file`: its size and byte sum match one.
bool OnRecord(const Parts& p, const Path& file, const QString& ofBatch) {
    LookedUp found;
    RunLongStep(
        p, "Поиск файла в лог-файле", file, Stoppable::No,
        [&](Progress& progress) { return LookUp(*p.state.cipherObject, file, progress, found); },
        ofBatch);
    return !found.recordedPath.Empty();
}

// One file runs the action as a click does, the open dialog answered with it;
// several run it as a batch, and so does one given with names that were
// refused, which its summary lists. True when every file was done.
bool RunOnFiles(const Parts& p, bool encrypt, const std::vector<Path>& files,
                const QStringList& refused) {
    TFileDialog& open = p.windows.openDialog;
    if (files.size() == 1 && refused.isEmpty()) {
        open.AnswerNextWith(files.front());
        // Unused when the action ends before its open dialog (no key loaded).
        const auto withdraw = qScopeGuard([&open] { open.AnswerNextWith(std::nullopt); });
        return encrypt ? EncryptChosenFile(p, true) : DecryptChosenFile(p);
    }
    if (files.empty()) {
        return refused.isEmpty();
    }
    return encrypt ? EncryptBatch(p, files, refused) : DecryptBatch(p, files, refused);
}

void ShowHelp(const Parts& p) {
    StopPrompt(p);
    Play(p, prompt::kHelp);
    p.forms.ShowModal(p.windows.about);
}

}  // namespace

Actions::Actions(AppState& state, platform::Dialogs& dialogs, platform::Forms& forms,
                 platform::WebLink& webLink, platform::TMediaPlayer& player,
                 LongWorkRunner& longWork, const ActionWindows& windows)
    : parts_{state, dialogs, forms, webLink, player, longWork, windows},
      backupFolder_(QDir::homePath()) {}

Actions::Scope::Scope(Actions& actions) : actions_(actions), entered_(!actions.running_) {
    actions_.running_ = true;
}

Actions::Scope::~Scope() {
    if (entered_) {
        actions_.running_ = false;
    }
}

void Actions::Key() {
    const Scope scope(*this);
    if (scope.Entered()) {
        LoadOrCreateKey(parts_);
    }
}

void Actions::Encrypt() {
    const Scope scope(*this);
    if (scope.Entered()) {
        EncryptChosenFile(parts_);
    }
}

void Actions::Decrypt() {
    const Scope scope(*this);
    if (scope.Entered()) {
        DecryptChosenFile(parts_);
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
    return scope.Entered() && RunOnFiles(parts_, true, files, refused);
}

bool Actions::DecryptFiles(const std::vector<Path>& files, const QStringList& refused) {
    const Scope scope(*this);
    return scope.Entered() && RunOnFiles(parts_, false, files, refused);
}

bool Actions::EncryptOrDecryptFiles(const std::vector<Path>& files, const QStringList& refused) {
    const Scope scope(*this);
    if (!scope.Entered() || files.empty()) {
        return false;
    }
    const Parts& p = parts_;
    if (!p.state.keyLoaded) {
        StopPrompt(p);
        Play(p, prompt::kNoKey);
        return false;
    }
    std::vector<Path> toDecrypt;
    std::vector<Path> toEncrypt;
    const auto count = static_cast<qsizetype>(files.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Path& file = files[static_cast<size_t>(i)];
        (OnRecord(p, file, OfBatch(i, count)) ? toDecrypt : toEncrypt).push_back(file);
    }
    // The refused names are listed by the last run.
    const bool decrypted =
        RunOnFiles(p, false, toDecrypt, toEncrypt.empty() ? refused : QStringList());
    const bool encrypted =
        RunOnFiles(p, true, toEncrypt, toEncrypt.empty() ? QStringList() : refused);
    return decrypted && encrypted;
}

void Actions::BackUpKeyAndLog(QWidget* owner) {
    BackUpKeyAndLogClick(parts_.state, parts_.dialogs, parts_.longWork, owner, backupFolder_);
}

void Actions::OpenKeyFolder() {
    OpenKeyFolderClick(parts_.state, parts_.dialogs, parts_.webLink);
}
