#pragma once

namespace platform {

// Makes the forms' fonts (Tahoma, MS Sans Serif) available from Debian's
// fonts-wine, which ships metric-compatible copies, so captions fit their
// buttons as drawn. Without the package Qt falls back to a similar face.
void RegisterWindowsFonts();

}  // namespace platform
