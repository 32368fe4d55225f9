/*
 * Turns failure codes into the Russian sentences shown under a failure message. Both functions are
 * plain lookups without state: a switch picks the text, and an empty string tells the caller there
 * is nothing to add. Neither switch has a default, so a compiler that warns about unhandled
 * enumerators can point at a reason added later without its text.
 */
#include "app/Reasons.hpp"

// One case per reason, each a line or two of text: a table, longer than a
// function should be only because the reasons are many.
QString ReasonText(FailureReason reason) {
    // Stays empty for the three reasons grouped first and for a value outside the cases. Callers
    // rely on this: the three-argument ShowMessage then shows a box without informative text, and
    // SystemReason in SafetyNet.cpp puts its own sentence instead.
    const char* text = "";
    switch (reason) {
        case FailureReason::kNone:
        case FailureReason::kCancelled:
        case FailureReason::kOther:
            break;
        case FailureReason::kNoSpace:
            text = "На диске не хватает места.";
            break;
        case FailureReason::kNameRefused:
            text = "Файловая система не принимает такое имя файла.";
            break;
        case FailureReason::kNoPermission:
            text = "Нет прав на чтение или запись этого файла или папки.";
            break;
        case FailureReason::kReadOnly:
            text = "Диск или папка доступны только для чтения.";
            break;
        case FailureReason::kMissing:
            text = "Файл или папка не найдены.";
            break;
        case FailureReason::kChanged:
            text = "Файл изменился во время чтения.";
            break;
        case FailureReason::kProgramFile:
            text = "Это собственный файл программы, его нельзя перезаписать.";
            break;
        case FailureReason::kNotRegularFile:
            text = "Это не обычный файл, а папка, устройство или канал.";
            break;
        case FailureReason::kSameAsSource:
            text = "Файл нельзя записать поверх самого себя.";
            break;
        case FailureReason::kLinkRefused:
            text = "Система не разрешает переходить по этой ссылке.";
            break;
        case FailureReason::kInputOutput:
            text = "Ошибка ввода-вывода на диске.";
            break;
        case FailureReason::kNoMemory:
            text = "Не хватает памяти.";
            break;
        case FailureReason::kLogUnreadable:
            text = "Лог-файл, записанный другой копией программы, не читается этим ключом.";
            break;
        case FailureReason::kLinkAtTarget:
            text =
                "На месте файла лежит ссылка на другой файл: через такую ссылку программа не "
                "записывает.";
            break;
        case FailureReason::kTargetChanged:
            text = "Файл на месте назначения заменила другая программа, пока шла работа.";
            break;
        case FailureReason::kForeignLock:
            text =
                "Файл блокировки лог-файла принадлежит другому пользователю: удалите его или "
                "попросите владельца.";
            break;
        case FailureReason::kUnrecordablePath:
            text =
                "Путь к файлу содержит табуляцию или перевод строки: его нельзя записать в "
                "лог-файл.";
            break;
    }
    // The one conversion for all cases, so each text above must be a UTF-8 literal.
    return QString::fromUtf8(text);
}

// Unlike ReasonText, each failure gets a text here, and it names the file; only kSuccess gives an
// empty string.
QString KeyLoadFailureText(load_key_file::Result result, const QString& fileName) {
    using namespace load_key_file;
    switch (result) {
        // The text names both causes, a wrong phrase and a damaged file, because this single
        // result covers either.
        case kChecksumMismatch:
            // The name is put in by a single arg call, so a "%1" inside the file name itself is
            // shown as it is and not replaced again.
            return QStringLiteral(
                       "Эта парольная фраза не открывает ключевой файл «%1» (или файл повреждён). "
                       "Проверьте каждую часть фразы, раскладку клавиатуры и Caps Lock.")
                .arg(fileName);
        case kCannotOpen:
            return QStringLiteral(
                       "Ключевой файл «%1» не открывается для чтения: нет прав на чтение, или "
                       "это не обычный файл.")
                .arg(fileName);
        case kShortRead:
            return QStringLiteral(
                       "Ключевой файл «%1» не удалось прочитать целиком: ошибка "
                       "чтения с диска.")
                .arg(fileName);
        case kNoMemory:
            return QStringLiteral("Не хватает памяти, чтобы прочитать ключевой файл «%1».")
                .arg(fileName);
        case kSuccess:
            return {};
        case kTooShort:
        case kTooLarge:
        case kNoSegments:
        case kCountBeyondFile:
        case kEmptySegment:
        case kLengthsMismatch:
            // These six results concern the file's size or layout and share the text after the
            // switch: kTooShort and kEmptySegment, for example, read the same to the user. A value
            // outside the cases ends there too.
            break;
    }
    return QStringLiteral(
               "Файл «%1» не является ключевым файлом программы или повреждён: "
               "его размер или устройство не такие, как у ключевого файла.")
        .arg(fileName);
}
