/*
 * Turns a start's arguments into a CommandLine, and a StartRequest into bytes and back, so that a
 * later start can hand its files to the running program. Split first sorts the raw arguments into
 * the program's options, the toolkit's options and file names; QCommandLineParser sees just the
 * first group. The outcome is then settled in order: a refusal, help, version, the mode, and last
 * the names checked on disk. EncodeRequest and DecodeRequest must keep the same fields, types and
 * order.
 */
#include "app/CommandLine.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <algorithm>
#include <array>
#include <string_view>

#include "platform/file/File.hpp"
#include "platform/file/Paths.hpp"

namespace {

constexpr char kProgram[] = "OrloBrimvault";
constexpr char kVersionText[] = "Orlo Brimvault 1.0\n";

// The toolkit's own window options, which it reads from its arguments.
constexpr std::array<std::string_view, 12> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin",      "style",   "stylesheet",
    "display",  "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "session", "name"};
constexpr std::array<std::string_view, 2> kToolkitFlags = {"reverse", "widgetcount"};
// The program's own, which stay options even where a file has the name.
constexpr std::array<std::string_view, 6> kOwnOptions = {"h",       "help",    "v",
                                                         "version", "encrypt", "decrypt"};

// One line: what is wrong, and where to read more.
CommandLine Refuse(const QString& why) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::Error;
    // Both values go in with one arg() call, so a "%1" or "%2" inside a file name quoted in `why`
    // is not taken for a placeholder. The trim keeps a line end in the reason from breaking the
    // one line.
    line.text = QStringLiteral("%1: %2 (подробнее: %1 --help)\n")
                    .arg(QLatin1String(kProgram), why.trimmed());
    return line;
}

QString Shown(const std::string& bytes) {
    // For messages and the option parser: bytes that the local encoding cannot decode are lost
    // here, so paths are built from the original bytes instead.
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The option's name without its one or two dashes, or "" for no option.
std::string_view OptionName(std::string_view argument) {
    // A lone "-" is too short to be an option, so Split takes it as a file name.
    if (argument.size() < 2 || argument[0] != '-') {
        return {};
    }
    // "-style" and "--style" both give "style". The result is a view into the argument and must
    // not outlive it.
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument;
}

template <size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A relative name is joined to this start's current folder, since the program that gets the
// request may run in another one and DecodeRequest refuses a path without a leading slash.
Path Absolute(const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return Path(name);
    }
    const Path folder = platform::CurrentFolder();
    if (folder.Empty()) {
        return Path(name);  // no known current folder: the name as given
    }
    return folder / name;
}

// The parser's complaint, with the option quoted as it was typed.
QString WhatIsWrongWith(const QStringList& options, const QString& parserText) {
    constexpr std::array<std::string_view, 4> kLong = {"help", "version", "encrypt", "decrypt"};
    // Starts at 1, as the first entry is the program's name.
    for (qsizetype i = 1; i < options.size(); ++i) {
        const QString& argument = options[i];
        if (argument == QStringLiteral("--")) {
            break;
        }
        if (argument.startsWith(QStringLiteral("--"))) {
            // "--encrypt=x" gives the name "encrypt", which is known, so the complaint is about
            // the value; "--foo=x" gives "foo" and is quoted whole as unknown.
            const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
            if (!IsOneOf(name.toStdString(), kLong)) {
                return QStringLiteral("неизвестный параметр «%1».").arg(argument);
            }
            if (argument.contains(QLatin1Char('='))) {
                return QStringLiteral("у параметра «--%1» не бывает значения.").arg(name);
            }
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Short options may be combined, so each letter is checked: "-hv" passes, while "-hx"
            // is refused at the "x" and quoted whole.
            for (const QChar letter : argument.mid(1)) {
                if (letter != u'h' && letter != u'v') {
                    return QStringLiteral("неизвестный параметр «%1».").arg(argument);
                }
            }
        }
    }
    // Nothing above explains the failure, so the parser's own words are used.
    return parserText;
}

}  // namespace

namespace {

// The arguments split before any parser sees them: files stay bytes and
// never reach the toolkit, which only gets its own options.
struct SplitArguments {
    QStringList options;               // the program's own, for its parser
    std::vector<std::string> toolkit;  // the toolkit's
    std::vector<std::string> names;    // files, as given
    QString refusal;                   // not empty: the line is refused
};

SplitArguments Split(const std::vector<std::string>& arguments) {
    SplitArguments split;
    // Both lists open with the program's name, as an argument list does; the parser skips its
    // first entry and would otherwise miss a real option.
    split.options << (arguments.empty() ? QString::fromLatin1(kProgram) : Shown(arguments.front()));
    split.toolkit.push_back(arguments.empty() ? std::string("OrloBrimvault") : arguments.front());
    bool onlyFiles = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::string_view option = OptionName(argument);
        // The order of these branches decides what an argument is. The first "--" is dropped and
        // turns the rest into names, a second "--" among them. The test for an existing file comes
        // before the toolkit's options, so with a file called "-style" in the current folder that
        // word is a name, while "--help" stays an option whatever files exist.
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
        } else if (onlyFiles || option.empty() ||
                   (!IsOneOf(option, kOwnOptions) && platform::EntryAt(Path(argument)))) {
            split.names.push_back(argument);
        } else if (const size_t equals = option.find('=');
                   equals != std::string_view::npos &&
                   IsOneOf(option.substr(0, equals), kToolkitOptionsWithValue)) {
            // "-style=fusion": the toolkit gets it as an option and its value.
            split.toolkit.push_back("-" + std::string(option.substr(0, equals)));
            // The cut is at the first "=", so a value may hold more of them: "--stylesheet=a=b"
            // becomes "-stylesheet" and "a=b".
            split.toolkit.emplace_back(option.substr(equals + 1));
        } else if (IsOneOf(option, kToolkitOptionsWithValue)) {
            if (i + 1 == arguments.size()) {
                // Returns with the lists half filled, so the caller must look at the refusal
                // before using them.
                split.refusal = QStringLiteral("у параметра %1 нет значения.").arg(Shown(argument));
                return split;
            }
            split.toolkit.push_back("-" + std::string(option));
            // Steps past the value so that the loop does not sort it again; it is taken as it
            // stands, even if it starts with a dash or names a file.
            split.toolkit.push_back(arguments[++i]);
        } else if (IsOneOf(option, kToolkitFlags)) {
            split.toolkit.push_back("-" + std::string(option));
        } else {
            // Unknown options come here too, and a dashed name with no such file: the parser
            // rejects them and WhatIsWrongWith says why.
            split.options << Shown(argument);
        }
    }
    return split;
}

// The program's own options and what --help says of them.
struct OwnOptions {
    // These names are repeated in kOwnOptions, and the long ones in kLong. One missing from
    // kOwnOptions would turn into a file name wherever such a file exists; one missing from kLong
    // could be reported as unknown.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Показать эту справку.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Показать версию программы.")};
    QCommandLineOption encrypt{
        QStringLiteral("encrypt"),
        QStringLiteral(
            "Зашифровать указанные файлы (сначала загрузить ключ, если он не загружен).")};
    QCommandLineOption decrypt{
        QStringLiteral("decrypt"),
        QStringLiteral(
            "Дешифровать указанные файлы (сначала загрузить ключ, если он не загружен).")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QStringLiteral(
            "Шифровка и дешифровка файлов ключевым файлом, с голосовыми подсказками."));
        // Short options combine ("-hv"), as in Qt's other programs; the
        // toolkit's single-dash words were taken out before.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(encrypt);
        parser.addOption(decrypt);
        // Declared for the help text: Split keeps the names, so the parser gets none.
        parser.addPositionalArgument(
            QStringLiteral("файлы"),
            QStringLiteral("Файлы без --encrypt и --decrypt: файл, записанный в лог-файле, "
                           "дешифруется, остальные шифруются. Имена после -- всегда файлы."),
            QStringLiteral("[файл...]"));
    }
};

QString HelpText(const QCommandLineParser& parser) {
    // The exit codes are plain text here; a change to what the program returns has to be made in
    // this text as well.
    return parser.helpText() + QStringLiteral(R"(
Запущенная программа одна: следующий запуск передаёт ей свои файлы и ждёт,
пока она их обработает.

Код завершения:
  0  все указанные файлы обработаны (или файлы не указаны);
  1  какой-то файл не обработан: ошибка, отмена, ключ не загружен, окно
     закрыто раньше;
  2  командная строка не принята (или нет дисплея).
)");
}

// The named files into the request; a name that is no file is left out and
// said. Only when none is left is the whole command line refused.
CommandLine WithFiles(CommandLine line, const std::vector<std::string>& names) {
    // Each bad name is noted twice: here for the text of the command line, and in the request for
    // the summary of the batch.
    QStringList refusals;
    for (const std::string& name : names) {
        const platform::PathKind kind = platform::KindOf(Path(name));
        if (name.empty() || kind == platform::PathKind::Missing ||
            kind == platform::PathKind::Unknown) {
            refusals << QStringLiteral("нет такого файла: %1").arg(Shown(name));
            line.request.refused << QStringLiteral("«%1»: такого файла нет.").arg(Shown(name));
        } else if (kind == platform::PathKind::Folder) {
            refusals << QStringLiteral("это папка, а не файл: %1").arg(Shown(name));
            line.request.refused << QStringLiteral("«%1»: это папка, а не файл.").arg(Shown(name));
        } else {
            line.request.files.push_back(Absolute(name));
        }
    }
    // No names at all is a valid start without files. With names given but none usable, the
    // refusal is a fresh CommandLine, so the request built so far is dropped.
    if (!names.empty() && line.request.files.empty()) {
        return Refuse(refusals.join(QStringLiteral("; ")));
    }
    for (const QString& refusal : refusals) {
        // The outcome stays as it was: for "a.txt" and a folder "docs", the request holds a.txt
        // and the text gets one line about docs.
        line.text += QStringLiteral("%1: %2 — пропущен.\n").arg(QLatin1String(kProgram), refusal);
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    SplitArguments split = Split(arguments);
    if (!split.refusal.isEmpty()) {
        return Refuse(split.refusal);
    }
    QCommandLineParser parser;
    const OwnOptions own;
    own.AddTo(parser);
    // parse() reports an error by its result, whereas process() would print it and end the
    // program.
    if (!parser.parse(split.options)) {
        return Refuse(WhatIsWrongWith(split.options, parser.errorText()));
    }
    // Help and version return before the names are looked at, so a missing file beside them is no
    // error. Help is tested first and wins for "-hv".
    if (parser.isSet(own.help)) {
        return {CommandLine::Outcome::Help, HelpText(parser), {}, {}};
    }
    if (parser.isSet(own.version)) {
        return {CommandLine::Outcome::Version, QString::fromLatin1(kVersionText), {}, {}};
    }

    CommandLine line;
    line.toolkitArguments = std::move(split.toolkit);
    const bool encrypting = parser.isSet(own.encrypt);
    const bool decrypting = parser.isSet(own.decrypt);
    if (encrypting && decrypting) {
        return Refuse(QStringLiteral("--encrypt и --decrypt нельзя указать вместе."));
    }
    if (encrypting || decrypting) {
        if (split.names.empty()) {
            return Refuse(
                QStringLiteral("после %1 укажите хотя бы один файл.")
                    .arg(encrypting ? QStringLiteral("--encrypt") : QStringLiteral("--decrypt")));
        }
        // Set before the names are checked; WithFiles may still refuse the line. With neither
        // option nor names, the mode keeps its initial value.
        line.request.mode = encrypting ? StartRequest::Mode::Encrypt : StartRequest::Mode::Decrypt;
    } else if (!split.names.empty()) {
        line.request.mode = StartRequest::Mode::Auto;
    }
    return WithFiles(std::move(line), split.names);
}

namespace {
// Changes whenever the layout below does: a start of another version is
// refused rather than misread.
constexpr quint32 kRequestLayout = 0x4F420001;
}  // namespace

QByteArray EncodeRequest(const StartRequest& request) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The casts fix the width of each number, because the stream stores no types and the reader
    // must take exactly the same sizes. The layout number goes first so that it can be judged
    // before anything after it is used.
    out << kRequestLayout << static_cast<qint32>(request.mode)
        << static_cast<quint32>(request.files.size());
    for (const Path& file : request.files) {
        // Written as bytes with their length, so a name that is not valid text arrives unchanged.
        out << QByteArray::fromStdString(file.Bytes());
    }
    out << request.refused;
    return bytes;
}

std::optional<StartRequest> DecodeRequest(const QByteArray& bytes) {
    QDataStream in(bytes);
    quint32 layout = 0;
    qint32 mode = 0;
    quint32 count = 0;
    in >> layout >> mode >> count;
    // The mode is checked as a number before it is cast to the enum. The range relies on None
    // being the lowest mode and Auto the highest, so a mode added outside them would be refused.
    if (in.status() != QDataStream::Ok || layout != kRequestLayout ||
        mode < static_cast<qint32>(StartRequest::Mode::None) ||
        mode > static_cast<qint32>(StartRequest::Mode::Auto)) {
        return std::nullopt;
    }
    StartRequest request;
    request.mode = static_cast<StartRequest::Mode>(mode);
    // The count comes from the message and may be larger than its data, so nothing is reserved by
    // it; the first read past the end leaves `file` empty, and the check below gives up.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray file;
        in >> file;
        // Only whole paths: the running program's current folder is not the
        // start's.
        if (file.isEmpty() || file.front() != '/' || file.contains('\0')) {
            // System calls end a path at a zero byte, so a name holding one would reach a
            // different file than the one listed.
            return std::nullopt;
        }
        request.files.emplace_back(file.toStdString());
    }
    in >> request.refused;
    // Bytes left over mean that the message is not of this layout, so it is refused whole, even
    // though each field was read.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return request;
}
