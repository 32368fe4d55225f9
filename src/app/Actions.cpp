// The Key, Encrypt and Decrypt actions of the main window.

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QToolButton>
#include <array>
#include <type_traits>

#include "app/Prompts.hpp"
#include "app/Unit1.hpp"
#include "base/Progress.hpp"
#include "base/ResultCode.hpp"
#include "base/Wipe.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/File.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "platform/ui/LongWork.hpp"
#include "state/AppState.hpp"

namespace {

// Paths go to the file system as its own bytes.
Text PathOf(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString FileNameOf(const Text& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

enum class Stoppable { No, Yes };

// Runs one long step of an action off the window's thread and waits for it
// (platform::RunLongWork); `what` and the file's name show in the progress
// window should it last. Returns what the step returned.
template <class Step>
auto RunLongStep(const char* what, const Text& path, Stoppable stoppable, Step step) {
    std::invoke_result_t<Step, Progress&> result{};
    platform::RunLongWork(Form1, QString::fromUtf8(what), QFileInfo(FileNameOf(path)).fileName(),
                          stoppable == Stoppable::Yes,
                          [&](Progress& progress) { result = step(progress); });
    return result;
}

// The cipher reports to the step's Progress for the length of one call.
class CipherProgress {
public:
    CipherProgress(Brimvault& cipher, const Progress& progress) : cipher_(cipher) {
        cipher_.progress = &progress;
    }
    ~CipherProgress() { cipher_.progress = nullptr; }
    CipherProgress(const CipherProgress&) = delete;
    CipherProgress& operator=(const CipherProgress&) = delete;

private:
    Brimvault& cipher_;
};

// A step of the cipher that measures or transforms, and so can be stopped.
template <class Call>
auto RunCipherStep(const char* what, const Text& path, Call call) {
    return RunLongStep(what, path, Stoppable::Yes, [&](Progress& progress) {
        CipherProgress reporting(*State().cipherObject, progress);
        return call();
    });
}

// How an action ends: a result prompt, then its message box.
struct Outcome {
    const char* prompt;
    const char* message;
};

namespace outcome {
constexpr Outcome kKeyLoaded{prompt::kKeyLoaded, "Ключевой файл загружен!"};
constexpr Outcome kKeyAlreadyLoaded{prompt::kKeyAlreadyLoaded, "Ключевой файл уже загружен!"};
constexpr Outcome kKeyReadFailed{prompt::kKeyReadFailed,
                                 "Ошибка чтения или дешифровки ключевого файла!"};
constexpr Outcome kKeyCreated{prompt::kKeyCreated, "Ключевой файл успешно создан!"};
constexpr Outcome kKeyWriteFailed{prompt::kKeyWriteFailed, "Ошибка записи ключевого файла!"};
constexpr Outcome kEncrypted{prompt::kEncrypted, "Файл зашифрован"};
constexpr Outcome kEncryptFailed{prompt::kEncryptFailed, "Ошибка шифровки файла!"};
constexpr Outcome kNoRecord{prompt::kNoRecord, "Лог-файл не содержит информации об этом файле!"};
constexpr Outcome kDecrypted{prompt::kDecrypted, "Файл успешно дешифрован"};
constexpr Outcome kDecryptFailed{prompt::kDecryptFailed, "Ошибка дешифровки файла!"};
}  // namespace outcome

// Whether the prompt still playing is stopped before the outcome's own plays.
// Each action stops it where its steps say, which is not always right before
// its outcome.
enum class StopFirst { No, Yes };

// Ends an action with its outcome: the prompt plays, then the message shows.
void Conclude(const Outcome& end, StopFirst stopFirst) {
    if (stopFirst == StopFirst::Yes) {
        StopPromptIfPlaying();
    }
    PlayPrompt(end.prompt);
    ShowMessage(end.message);
}

// Shows the pass-phrase dialog; true when it was confirmed with "OK".
bool AskPassPhrase() {
    State().passPhraseConfirmed = false;
    platform::CurrentForms().ShowModal(*Form2);
    return State().passPhraseConfirmed;
}

Text PasswordFromPassPhrase() {
    AppState& state = State();
    int32_t length = 0;
    for (const Text& part : state.passPhraseParts) {
        length += static_cast<int32_t>(part.size());
    }
    return DerivePassword(length, state.passPhraseParts.data(),
                          static_cast<int32_t>(state.passPhraseParts.size()));
}

// A typo in a new pass phrase, hidden behind the asterisks, would lock the
// user out of every file encrypted under the key: the phrase is typed again
// into the cleared dialog and must match. False when the repeat is closed
// without "OK", or differs (a message says so); nothing is written then.
bool PassPhraseRepeated() {
    AppState& state = State();
    std::array<Text, 6> first = state.passPhraseParts;
    const auto wipeFirst = qScopeGuard([&first] {
        for (Text& part : first) {
            Wipe(part);
        }
    });
    Form2->AskToRepeat(true);
    const bool confirmed = AskPassPhrase();
    Form2->AskToRepeat(false);
    if (!confirmed) {
        return false;
    }
    if (state.passPhraseParts != first) {
        platform::CurrentDialogs().ShowMessageWithInfo(
            QStringLiteral("Парольные фразы не совпадают!"),
            QStringLiteral("Ключевой файл не создан. Нажмите «Ключ» и введите новую парольную "
                           "фразу ещё раз, оба раза одинаково."));
        return false;
    }
    return true;
}

// Where the new key file and its log lie, and what they are worth.
QString KeyCreatedInfo() {
    return QStringLiteral(
               "Ключевой файл и лог-файл хранятся в папке:\n%1\n\n"
               "Для дешифровки любого зашифрованного файла нужны оба: без них файлы не "
               "восстановить. Сохраните их копию в другом месте (на другом диске): "
               "«Сохранить резервную копию…» в меню главного окна (правая кнопка мыши) "
               "или в окне «О программе».")
        .arg(FileNameOf(State().dataFolder));
}

void CreateKeyFile() {
    AppState& state = State();
    if (!AskPassPhrase()) {
        return;
    }
    if (!PassPhraseRepeated()) {
        return;
    }
    Text password = PasswordFromPassPhrase();
    const WipedAtExit wipePassword(password);
    StopPromptIfPlaying();
    PlayPrompt(prompt::kKeyParameters);
    state.requestedKeyCount = 0;
    platform::CurrentForms().ShowModal(*Form3);
    if (state.requestedKeyCount == 0) {
        return;
    }
    // Made aside and taken over only when complete: a stopped generation ends
    // as closing the creation dialog does, with nothing changed.
    KeyFile fresh;
    const int32_t generated =
        RunLongStep("Создание ключа", state.keyFilePath, Stoppable::Yes, [&](Progress& progress) {
            return fresh.Generate(static_cast<uint32_t>(state.requestedKeyCount),
                                  static_cast<uint32_t>(state.requestedKeyFileSize),
                                  state.requestedSetBitPercentage, &progress);
        });
    if (generated == kCancelled) {
        return;
    }
    *state.keyObject = std::move(fresh);
    StopPromptIfPlaying();
    // The user's data folder appears with the first key file; if it cannot be
    // made, the save fails and says so.
    platform::MakePrivateFolder(state.dataFolder);
    // A key file another copy of the program created meanwhile is never replaced.
    const int32_t saved =
        RunLongStep("Запись ключевого файла", state.keyFilePath, Stoppable::No, [&](Progress&) {
            return SaveKeyFile(*state.keyObject, state.keyFilePath, password,
                               KeyFileTarget::NewOnly);
        });
    if (saved != kSuccess) {
        Conclude(outcome::kKeyWriteFailed, StopFirst::No);
        return;
    }
    PlayPrompt(outcome::kKeyCreated.prompt);
    platform::CurrentDialogs().ShowMessageWithInfo(QString::fromUtf8(outcome::kKeyCreated.message),
                                                   KeyCreatedInfo());
}

void LoadKey(TForm1& form) {
    AppState& state = State();
    if (!AskPassPhrase()) {
        return;
    }
    Text password = PasswordFromPassPhrase();
    const WipedAtExit wipePassword(password);
    if (RunLongStep("Чтение ключевого файла", state.keyFilePath, Stoppable::No, [&](Progress&) {
            return LoadKeyFile(*state.keyObject, state.keyFilePath, password);
        }) != kSuccess) {
        Conclude(outcome::kKeyReadFailed, StopFirst::Yes);
        return;
    }
    if (RunLongStep("Чтение лог-файла", state.logFilePath, Stoppable::No, [&](Progress&) {
            return state.cipherObject->LoadLog(state.logFilePath);
        }) != kSuccess) {
        // No prompt of its own: the one playing goes on.
        ShowMessage("Ошибка чтения или дешифровки лог-файла!");
        return;
    }
    state.keyLoaded = true;
    form.BitBtn1->setToolTip(QStringLiteral("Ключевой файл загружен"));
    form.BitBtn3->setToolTip(QStringLiteral("Нажмите на кнопку чтобы выбрать файл для шифровки"));
    form.BitBtn4->setToolTip(QStringLiteral("Нажмите на кнопку чтобы выбрать файл для дешифровки"));
    Conclude(outcome::kKeyLoaded, StopFirst::No);
    if (state.cipherObject->LogRestoredFromCopy()) {
        // No prompt of its own, as for the log's other message.
        platform::CurrentDialogs().ShowMessageWithInfo(
            QStringLiteral("Лог-файл восстановлен из его копии!"),
            QStringLiteral("Лог-файл «%1» пропал или повреждён. Все записи взяты из его копии "
                           "«%2» в той же папке, и лог-файл записан заново.")
                .arg(FileNameOf(state.logFilePath),
                     FileNameOf(platform::LogCopyPathFor(state.logFilePath))));
    }
}

}  // namespace

void TForm1::BitBtn1Click(QObject*) {
    StopPromptIfPlaying();
    if (State().keyLoaded) {
        Conclude(outcome::kKeyAlreadyLoaded, StopFirst::No);
        return;
    }
    PlayPrompt(prompt::kPassPhrase);
    // Only a missing key file is created: one that cannot be looked up fails
    // as a key file that cannot be read, and is never replaced.
    if (!platform::NoFileAt(State().keyFilePath)) {
        LoadKey(*this);
    } else {
        CreateKeyFile();
    }
}

void TForm1::BitBtn3Click(QObject*) {
    AppState& state = State();
    StopPromptIfPlaying();
    if (!state.keyLoaded) {
        PlayPrompt(prompt::kNoKey);
        return;
    }
    PlayPrompt(prompt::kChooseToEncrypt);
    if (!OpenDialog1.Execute(this)) {
        return;
    }
    StopPromptIfPlaying();
    PlayPrompt(prompt::kChooseDestination);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    const Text source = PathOf(OpenDialog1.FileName);
    const Text destination = PathOf(SaveDialog1.FileName);
    Brimvault& cipher = *state.cipherObject;
    // A path the log cannot record is refused before anything is written, so
    // no encrypted file ever exists without its record.
    bool ok = Brimvault::CanBeRecorded(source) && Brimvault::CanBeRecorded(destination);
    if (ok) {
        state.keyObject->NewPositions();
        ok = RunCipherStep("Шифровка файла", source,
                           [&] { return cipher.EncryptFile(source, destination); }) == kSuccess;
    }
    StopPromptIfPlaying();
    ok = ok && RunCipherStep("Проверка зашифрованного файла", destination, [&] {
                   return cipher.AppendLogRecord(source, destination);
               }) == kSuccess;
    ok = ok && RunLongStep("Запись лог-файла", state.logFilePath, Stoppable::No, [&](Progress&) {
                   return cipher.SaveLog(state.logFilePath);
               }) == kSuccess;
    Conclude(ok ? outcome::kEncrypted : outcome::kEncryptFailed, StopFirst::No);
}

void TForm1::BitBtn4Click(QObject*) {
    AppState& state = State();
    StopPromptIfPlaying();
    if (!state.keyLoaded) {
        PlayPrompt(prompt::kNoKey);
        return;
    }
    PlayPrompt(prompt::kChooseToDecrypt);
    if (!OpenDialog1.Execute(this)) {
        return;
    }
    const Text encrypted = PathOf(OpenDialog1.FileName);
    state.keyObject->NewPositions();
    const Text recorded = RunCipherStep("Поиск файла в лог-файле", encrypted, [&] {
        return state.cipherObject->FindLogRecord(encrypted);
    });
    if (recorded.empty()) {
        Conclude(outcome::kNoRecord, StopFirst::Yes);
        return;
    }
    SaveDialog1.FileName = FileNameOf(recorded);
    StopPromptIfPlaying();
    PlayPrompt(prompt::kChooseDestination);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    const Text destination = PathOf(SaveDialog1.FileName);
    const int32_t result = RunCipherStep("Дешифровка файла", encrypted, [&] {
        return state.cipherObject->DecryptFile(encrypted, destination);
    });
    Conclude(result == kSuccess ? outcome::kDecrypted : outcome::kDecryptFailed, StopFirst::Yes);
}
