#include "state/AppState.hpp"

#include "base/Wipe.hpp"
#include "state/AppStateTesting.hpp"

AppState::~AppState() {
    for (Text& part : passPhraseParts) {
        Wipe(part);
    }
}

AppState& State() {
    static AppState state;
    return state;
}

void ResetStateForTesting() {
    for (Text& part : State().passPhraseParts) {
        Wipe(part);
    }
    State() = AppState();
}
