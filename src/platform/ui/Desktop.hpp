#pragma once

namespace platform {

class Dialogs;
class Forms;
class WebLink;
class Sound;

// The narrow seam between the program and the desktop, one interface per
// concern. The program runs Qt and SDL behind it (RealDesktop); tests script
// it. Each caller reaches only the concern it needs, through CurrentDialogs(),
// CurrentForms(), CurrentWebLink() or CurrentSound().
struct Desktop {
    Dialogs* dialogs = nullptr;
    Forms* forms = nullptr;
    WebLink* webLink = nullptr;
    Sound* sound = nullptr;
};

// The desktop in use. Must be set before the forms are created; an empty
// Desktop takes it away again.
void SetDesktop(const Desktop& desktop);

}  // namespace platform
