#include "state/AppState.hpp"

#include "base/Wipe.hpp"

AppState::~AppState() {
    for (Text& part : passPhraseParts) {
        Wipe(part);
    }
}
