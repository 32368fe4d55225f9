#include "platform/ui/Ui.hpp"

#include <cassert>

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

}  // namespace platform
