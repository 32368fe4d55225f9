#pragma once

#include <string>

namespace platform {

// Whether the X display the toolkit is about to use can be reached. The
// toolkit itself ends the process with a signal when it cannot; this is
// asked first, so that the user gets one line instead.
struct DisplayCheck {
    bool reachable = true;
    std::string display;  // the display tried, "" when none is set
};

// `platformOption` and `displayOption` are the values given on the command
// line for -platform and -display ("" when not given). Only the X platform,
// the toolkit's default here when no Wayland display is set, is checked;
// any other platform counts as reachable.
DisplayCheck CheckDisplay(const std::string& platformOption, const std::string& displayOption);

}  // namespace platform
