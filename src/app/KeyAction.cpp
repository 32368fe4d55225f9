#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <utility>

#include "app/ABOUT.hpp"
#include "app/ActionSteps.hpp"
#include "app/Reasons.hpp"
#include "base/Secret.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "state/AppState.hpp"

namespace action {

namespace {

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
    KeyFile fresh(p.random);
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

}  // namespace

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

}  // namespace action
