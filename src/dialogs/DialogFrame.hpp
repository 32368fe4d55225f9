#pragma once

class QDialog;
class QKeyEvent;
class QLineEdit;

// The frame both dialogs share: fixed client size, a dialog border with only
// the close box, font Tahoma at 11 pixels (8 points at 96 dots per inch).
void SetUpFixedDialog(QDialog& dialog, int width, int height);

// Key handling of a dialog with neither a default nor a cancel button. Enter
// and Escape typed in an edit do nothing (QDialog would press the first button
// or close); Enter on a focused push button presses it, as on the desktop the
// program came from. Returns false for keys left to QDialog.
bool HandleKeyWithoutDefaultButton(QDialog& dialog, QKeyEvent* event);

// While `edit` hides its text, it selects all of it whenever the user moves
// the focus into it, by the keyboard or the mouse: what the user types then
// replaces what they cannot see, rather than being added to it. A window
// that becomes active selects nothing: keys may already have been typed.
void SelectAllOnFocusWhileHidden(QLineEdit& edit);
