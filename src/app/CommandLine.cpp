#include "app/CommandLine.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString kProgram = QStringLiteral("OrloBrimvault");
const QString kVersionText = QStringLiteral("Orlo Brimvault 1.0");

CommandLine Refuse(const QString& why) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::Error;
    line.text = kProgram + QStringLiteral(": ") + why + QLatin1Char('\n') +
                QStringLiteral("Подробнее: %1 --help\n").arg(kProgram);
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Шифровка и дешифровка файлов ключевым файлом, с голосовыми подсказками."));
    // Qt's own options for the window (-platform, -style, ...) go on to the
    // application object untouched, so a single dash starts a long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* qtOption :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet",
          "display", "qwindowgeometry", "qwindowtitle", "qwindowicon"}) {
        QCommandLineOption option{QLatin1String(qtOption)};
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* qtFlag : {"reverse", "widgetcount"}) {
        QCommandLineOption option{QLatin1String(qtFlag)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию программы."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption encrypt(
        QStringLiteral("encrypt"),
        QStringLiteral(
            "Зашифровать указанные файлы (сначала загрузить ключ, если он не загружен)."));
    const QCommandLineOption decrypt(
        QStringLiteral("decrypt"),
        QStringLiteral(
            "Дешифровать указанные файлы (сначала загрузить ключ, если он не загружен)."));
    parser.addOption(encrypt);
    parser.addOption(decrypt);
    parser.addPositionalArgument(
        QStringLiteral("файлы"),
        QStringLiteral("Файлы без --encrypt и --decrypt: файл, записанный в лог-файле, "
                       "дешифруется, остальные шифруются."),
        QStringLiteral("[файл...]"));

    if (!parser.parse(arguments)) {
        return Refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        return {CommandLine::Outcome::Help, parser.helpText(), {}};
    }
    if (parser.isSet(version)) {
        return {CommandLine::Outcome::Version, kVersionText + QLatin1Char('\n'), {}};
    }

    CommandLine line;
    const bool encrypting = parser.isSet(encrypt);
    const bool decrypting = parser.isSet(decrypt);
    if (encrypting && decrypting) {
        return Refuse(QStringLiteral("--encrypt и --decrypt нельзя указать вместе."));
    }
    const QStringList files = parser.positionalArguments();
    if (encrypting || decrypting) {
        if (files.isEmpty()) {
            return Refuse(
                QStringLiteral("после %1 укажите хотя бы один файл.")
                    .arg(encrypting ? QStringLiteral("--encrypt") : QStringLiteral("--decrypt")));
        }
        line.request.mode = encrypting ? StartRequest::Mode::Encrypt : StartRequest::Mode::Decrypt;
    } else if (!files.isEmpty()) {
        line.request.mode = StartRequest::Mode::Auto;
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (file.isEmpty() || !info.exists()) {
            return Refuse(QStringLiteral("нет такого файла: %1").arg(file));
        }
        if (info.isDir()) {
            return Refuse(QStringLiteral("это папка, а не файл: %1").arg(file));
        }
        line.request.files.push_back(info.absoluteFilePath());
    }
    return line;
}
