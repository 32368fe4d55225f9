#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Program.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/RealDesktop.hpp"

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
    int result = RunProgram(app);
    platform::SetDesktop({});
    return result;
}
