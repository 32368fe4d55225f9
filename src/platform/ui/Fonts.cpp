#include "platform/ui/Fonts.hpp"

#include <QFile>
#include <QFontDatabase>

namespace platform {

void RegisterWindowsFonts() {
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (QFile::exists(path)) {
            QFontDatabase::addApplicationFont(path);
        }
    }
}

}  // namespace platform
