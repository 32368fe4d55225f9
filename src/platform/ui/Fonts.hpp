#pragma once

class QWidget;

namespace platform {

// Makes the forms' fonts (Tahoma, MS Sans Serif) available from Debian's
// fonts-wine, which ships metric-compatible copies, so captions fit their
// buttons as drawn. Without the package Qt takes the narrowest similar face
// it has instead (see FitTexts).
void RegisterWindowsFonts();

// Whether the text of a label, button or check box shows whole at its fixed
// place: within its own width and short of the next control to its right.
// Widgets of other kinds always fit.
bool TextFits(const QWidget& widget);

// Makes every text under `window` (and in its child dialogs) fit its place:
// a text that would be cut in the face at hand gets a smaller size of it, a
// pixel at a time. In the forms' own fonts every text already fits and
// nothing changes.
void FitTexts(QWidget& window);

}  // namespace platform
