#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "app/Program.hpp"
#include "key/Random.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Display.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/OneProgram.hpp"
#include "platform/ui/RealDesktop.hpp"
#include "platform/ui/Signals.hpp"

namespace {

// Qt's own texts (the standard buttons, file dialogs, the command line's
// headings) speak Russian like the rest.
void InstallRussianQtTexts(QTranslator& translator) {
    if (translator.isEmpty() &&
        !translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;
    }
    QCoreApplication::installTranslator(&translator);
}

// Reads the command line with a core application only, so that --help,
// --version and a refused command line need no display. The core
// application sees none of the arguments: they are taken as the system
// passed them.
CommandLine ReadCommandLine(int argc, char** argv, QTranslator& translator) {
    int coreArgc = 1;
    QCoreApplication core(coreArgc, argv);
    InstallRussianQtTexts(translator);
    return ParseCommandLine(std::vector<std::string>(argv, argv + argc));
}

// The value given to one of the toolkit's options, "" when not given.
std::string ToolkitOption(const std::vector<std::string>& arguments, const std::string& option) {
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) {
            return arguments[i + 1];
        }
    }
    return {};
}

// Started from a file manager or a launcher, nobody reads standard error:
// a refused command line is shown in a box too, in the same words, where a
// display can show it.
void ShowRefusalOffTerminal(char* program, const QString& text) {
    if (::isatty(STDERR_FILENO) == 1 || !platform::CheckDisplay({}, {}).reachable) {
        return;
    }
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    platform::QtDialogs().ShowSummary(text.trimmed(), {}, {}, true);
}

Path RuntimeFolder(char* program) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    const QCoreApplication core(argc, argv);
    return platform::OneProgram::RuntimeFolder();
}

// The running program's answer to `request`, or nullopt when this start is
// the program.
std::optional<int> HandOver(platform::OneProgram& one, char* program, const StartRequest& request) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    const QCoreApplication core(argc, argv);
    return one.HandOverOrClaim(EncodeRequest(request));
}

// Without a display the toolkit would end the program by a signal, with its
// own English words: one line instead, and false.
bool DisplayReachable(const CommandLine& line) {
    const platform::DisplayCheck display =
        platform::CheckDisplay(ToolkitOption(line.toolkitArguments, "-platform"),
                               ToolkitOption(line.toolkitArguments, "-display"));
    if (display.reachable) {
        return true;
    }
    const QString why = display.display.empty()
                            ? QStringLiteral("нет дисплея: переменная DISPLAY не задана.")
                            : QStringLiteral("не удаётся подключиться к дисплею «%1».")
                                  .arg(QString::fromLocal8Bit(display.display.c_str()));
    std::fputs(QStringLiteral("OrloBrimvault: %1 Запустите программу в графическом сеансе "
                              "(или через xvfb-run).\n")
                   .arg(why)
                   .toLocal8Bit()
                   .constData(),
               stderr);
    return false;
}

// The program's window, on the toolkit given only its own options, until it
// closes or a termination signal ends it.
int RunWindow(const CommandLine& line, const Path& programFolder, QTranslator& qtRussian,
              platform::OneProgram& one) {
    // A file's name never steers the toolkit.
    std::vector<std::string> toolkitArguments = line.toolkitArguments;
    std::vector<char*> toolkitArgv;
    for (std::string& argument : toolkitArguments) {
        toolkitArgv.push_back(argument.data());
    }
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitArguments.size());
    QApplication app(toolkitArgc, toolkitArgv.data());
    InstallRussianQtTexts(qtRussian);
    // Desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orlobrimvault.OrloBrimvault"));
    platform::RegisterWindowsFonts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    platform::RealDesktop desktop;
    // A logout, a shutdown or Ctrl+C stops the running step, which cleans up
    // as after a cancel, and then ends the program.
    int caught = 0;
    int result = 0;
    {
        const platform::TerminationSignals termination([&caught](int signal) {
            caught = signal;
            platform::QuitEverything(128 + signal);
        });
        result = RunProgram(app, desktop.Parts(), programFolder, SharedRandomSource(), line.request,
                            {}, &one);
    }
    if (caught != 0) {
        // Ended as the signal would have ended it, now that nothing is half done.
        std::signal(caught, SIG_DFL);
        std::raise(caught);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any key or pass phrase is in memory: a crash must not write them
    // into a core file.
    platform::KeepOutOfCoreDumps();
    QTranslator qtRussian;
    const CommandLine line = ReadCommandLine(argc, argv, qtRussian);
    switch (line.outcome) {
        case CommandLine::Outcome::Help:
        case CommandLine::Outcome::Version:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Outcome::Error:
            std::fputs(line.text.toLocal8Bit().constData(), stderr);
            ShowRefusalOffTerminal(argv[0], line.text);
            return kCommandLineErrorExit;
        case CommandLine::Outcome::Start:
            // The names left out, said; the rest is worked on.
            std::fputs(line.text.toLocal8Bit().constData(), stderr);
            break;
    }

    if (!DisplayReachable(line)) {
        return kCommandLineErrorExit;
    }

    // One program per user and key folder: a running one takes the request,
    // and this start ends with what it answers.
    const Path programFolder = platform::FolderOf(platform::ExecutablePath());
    platform::OneProgram one(platform::LocateFolders(programFolder).data, RuntimeFolder(argv[0]));
    if (const std::optional<int> answered = HandOver(one, argv[0], line.request)) {
        return *answered;
    }

    return RunWindow(line, programFolder, qtRussian, one);
}
