#pragma once

namespace platform {

class Dialogs;
class Forms;
class WebLink;
class Sound;

// The narrow seam between the program and the desktop, one interface per
// concern. The program runs Qt and SDL behind it (RealDesktop); tests script
// it. Whoever builds the windows and the actions hands each the concerns it
// needs.
struct Desktop {
    Dialogs* dialogs = nullptr;
    Forms* forms = nullptr;
    WebLink* webLink = nullptr;
    Sound* sound = nullptr;
};

}  // namespace platform
