#pragma once

class QDialog;

namespace platform {

// Modal forms: the program's own dialogs and the About box, shown until the
// user closes them.
class Forms {
public:
    virtual ~Forms() = default;

    // Shows a form modally; returns when it closes.
    virtual void ShowModal(QDialog& form) = 0;
};

}  // namespace platform
