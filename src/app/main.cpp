#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <csignal>

#include "app/Program.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/RealDesktop.hpp"
#include "platform/ui/Signals.hpp"

int main(int argc, char** argv) {
    // Before any key or pass phrase is in memory: a crash must not write them
    // into a core file.
    platform::KeepOutOfCoreDumps();
    QApplication app(argc, argv);
    // The standard buttons and file dialogs speak Russian like the rest.
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtRussian);
    }
    // Desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.orlobrimvault.OrloBrimvault"));
    platform::RegisterWindowsFonts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    platform::RealDesktop desktop;
    platform::SetDesktop(desktop.Parts());
    // A logout, a shutdown or Ctrl+C stops the running step, which cleans up
    // as after a cancel, and then ends the program.
    int caught = 0;
    int result = 0;
    {
        const platform::TerminationSignals termination([&caught](int signal) {
            caught = signal;
            platform::QuitEverything(128 + signal);
        });
        result = RunProgram(app);
    }
    platform::SetDesktop({});
    if (caught != 0) {
        // Ended as the signal would have ended it, now that nothing is half done.
        std::signal(caught, SIG_DFL);
        std::raise(caught);
    }
    return result;
}
