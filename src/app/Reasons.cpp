#include "app/Reasons.hpp"

QString ReasonText(FailureReason reason) {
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
    return QString::fromUtf8(text);
}
