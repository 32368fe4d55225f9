#include "state/AppState.hpp"

#include "base/Wipe.hpp"

AppState::~AppState() {
    for (Text& part : passPhraseParts) {
        Wipe(part);
    }
}

namespace {
AppState& Instance() {
    static AppState state;
    return state;
}
}  // namespace

AppState& State() {
    return Instance();
}

void ResetStateForTesting() {
    for (Text& part : Instance().passPhraseParts) {
        Wipe(part);
    }
    Instance() = AppState();
}
