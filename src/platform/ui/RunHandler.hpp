#pragma once

#include <functional>

namespace platform {

class Dialogs;

// Runs an event handler. An error raised inside it (in practice a prompt
// recording that cannot be opened) ends the handler there and is shown in the
// application's error box of `dialogs`; what it did before stays done. A handler whose
// window was closed during its long work ends silently.
void RunHandler(Dialogs& dialogs, const std::function<void()>& handler);

}  // namespace platform
