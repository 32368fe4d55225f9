#include "platform/ui/RunHandler.hpp"

#include <QString>
#include <exception>

#include "platform/ui/Dialogs.hpp"
#include "platform/ui/LongWork.hpp"

namespace platform {

void RunHandler(Dialogs& dialogs, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ClosedDuringWork&) {
        // The main window was closed during long work: nothing more to show.
    } catch (const std::exception& error) {
        dialogs.ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs.ShowErrorBox(QString());
    }
}

}  // namespace platform
