/*
 * Keeps one process-wide set of desktop concerns and hands each out by reference; SetDesktop must
 * supply a concern before its getter is called.
 */
#include "platform/ui/Desktop.hpp"

#include <cassert>

#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "platform/ui/Sound.hpp"
#include "platform/ui/WebLink.hpp"

namespace platform {

namespace {

Desktop current;

template <typename Part>
Part& Installed(Part* part) {
    assert(part != nullptr);
    return *part;
}

}  // namespace

void SetDesktop(const Desktop& desktop) {
    // Only pointers are copied, so the caller's objects must outlive their use.
    current = desktop;
}

Dialogs& CurrentDialogs() {
    return Installed(current.dialogs);
}

Forms& CurrentForms() {
    return Installed(current.forms);
}

WebLink& CurrentWebLink() {
    return Installed(current.webLink);
}

Sound& CurrentSound() {
    return Installed(current.sound);
}

}  // namespace platform
