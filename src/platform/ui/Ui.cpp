#include "platform/ui/Ui.hpp"

#include <cassert>
#include <exception>

#include "platform/ui/LongWork.hpp"

namespace platform {

namespace {
Ui* current = nullptr;
}

Ui& CurrentUi() {
    assert(current != nullptr);
    return *current;
}

void SetCurrentUi(Ui* ui) {
    current = ui;
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ClosedDuringWork&) {
        // The main window was closed during long work: nothing more to show.
    } catch (const std::exception& error) {
        CurrentUi().ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        CurrentUi().ShowErrorBox(QString());
    }
}

}  // namespace platform
