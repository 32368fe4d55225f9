/*
 * Keeps one AppState, built on first use; resetting assigns over it in place.
 */
#include "app/AppState.hpp"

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
    Instance() = AppState();
}
