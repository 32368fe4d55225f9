/*
 * Handles two user commands: copying the key file and the log to a chosen folder, and opening the
 * folder that holds them. The backup goes from the folder dialog through a long work step to one
 * message box, with the result code and reason turned into text by the helpers at the top. Paths
 * are kept as bytes for file work and as QString for dialogs, converted with Qt's file name
 * encoding in both directions. The application state is only read.
 */
#include "app/SafetyNet.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "app/LongWorkRunner.hpp"
#include "app/Reasons.hpp"
#include "base/ResultCode.hpp"
#include "cipher/Brimvault.hpp"
#include "platform/file/Backup.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/WebLink.hpp"
#include "state/AppState.hpp"

namespace {

// The reverse of the encodeName step in BackUpKeyAndLogClick.
QString FileNameOf(const Path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.Bytes()));
}

// Why the system refused a copy, in the user's words.
QString SystemReason(FailureReason why) {
    // ReasonText is empty for kOther, for instance; the general sentence then keeps the message
    // from starting with nothing.
    const QString reason = ReasonText(why);
    return reason.isEmpty() ? QStringLiteral("Система не дала записать файл.") : reason;
}

// `why` is used only by the default case; the codes listed by name explain themselves.
QString BackupFailureText(platform::back_up_key_and_log::Result result, FailureReason why) {
    namespace codes = platform::back_up_key_and_log;
    switch (result) {
        case codes::kNoKeyFile:
            return QStringLiteral("Ключевой файл ещё не создан: сохранять нечего.");
        case codes::kNoFolder:
            return QStringLiteral("Выбранной папки нет.");
        case codes::kOwnFolder:
            return QStringLiteral(
                "Это папка, где программа сама хранит ключевой файл и "
                "лог-файл. Выберите другую, лучше на другом диске.");
        case codes::kOtherKeyThere:
            return QStringLiteral(
                "В этой папке уже лежит копия другого ключевого файла. Она "
                "не заменена: выберите другую папку.");
        case codes::kCannotRead:
            return QStringLiteral("Не удалось прочитать ключевой файл или лог-файл программы.");
        case codes::kLinkThere:
            return QStringLiteral(
                "В этой папке на месте ключевого файла или лог-файла лежит ссылка. Через "
                "ссылку копия не записывается: удалите ссылку или выберите другую папку.");
        case codes::kReadBackDiffers:
            return QStringLiteral(
                "Записанная копия при проверке не совпала с оригиналом: "
                "диск или носитель неисправен. Выберите другой.");
        // Takes each code not named above and joins two sentences, hence the leading space in the
        // second: kNoSpace gives "На диске не хватает места. Недописанных копий в папке не
        // осталось."
        default:
            return SystemReason(why) + QStringLiteral(" Недописанных копий в папке не осталось.");
    }
}

}  // namespace

void BackUpKeyAndLogClick(const AppState& state, platform::Dialogs& dialogs,
                          LongWorkRunner& longWork, QWidget* owner, QString& folder) {
    // A dialog that ends without a choice ends the action silently, before anything is written.
    if (!dialogs.ExecuteFolderDialog(owner, QStringLiteral("Папка для резервной копии"), folder)) {
        return;
    }
    const Path target(QFile::encodeName(folder).toStdString());
    platform::BackupDetails details;
    // A named local, so that `own` refers to an object that outlives the work even when there is
    // no cipherObject.
    const platform::ProtectedFiles none;
    const platform::ProtectedFiles& own = state.cipherObject ? state.cipherObject->ownFiles : none;
    Outcome<platform::back_up_key_and_log::Result> result;
    // The work fills `result` and `details` by reference and both are read right after, so Run
    // must not return before the work has ended. The step is not cancellable, and its Progress
    // goes unused. For "/media/usb" the window is given the name "usb".
    longWork.Run(owner, QStringLiteral("Резервная копия"), QFileInfo(folder).fileName(), false,
                 [&](Progress&) {
                     result = platform::BackUpKeyAndLog(state.keyFilePath, state.logFilePath,
                                                        target, own, details);
                 });
    if (!result.Succeeded()) {
        dialogs.ShowMessageWithInfo(QStringLiteral("Ошибка сохранения резервной копии!"),
                                    BackupFailureText(result.code, result.reason));
        return;
    }
    // A missing log still counts as success: logCopied only selects the text, which then asks for
    // another backup after the first encryption.
    dialogs.ShowMessageWithInfo(
        QStringLiteral("Резервная копия сохранена!"),
        details.logCopied
            ? QStringLiteral("Ключевой файл и лог-файл записаны в папку:\n%1\nи проверены: "
                             "копии совпадают с оригиналами байт в байт.")
                  .arg(folder)
            : QStringLiteral("Ключевой файл записан в папку:\n%1\nи проверен. Лог-файла ещё "
                             "нет: ни один файл не зашифрован. После шифровки сохраните "
                             "копию снова.")
                  .arg(folder));
}

void OpenKeyFolderClick(const AppState& state, platform::Dialogs& dialogs,
                        platform::WebLink& webLink) {
    const QString folder = FileNameOf(state.dataFolder);
    // Also false when something other than a folder lies at that path; in either case the file
    // manager is not called.
    if (!QFileInfo(folder).isDir()) {
        dialogs.ShowMessageWithInfo(
            QStringLiteral("Папки ключа ещё нет."),
            QStringLiteral("Она появится, когда будет создан ключевой файл:\n%1").arg(folder));
        return;
    }
    // Built with fromLocalFile, not parsed as a URL, so a "#" or "?" in the folder's name stays
    // part of the path.
    webLink.OpenUrl(QUrl::fromLocalFile(folder));
}
