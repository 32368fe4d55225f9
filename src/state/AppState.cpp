// The state needs no code of its own (its pass-phrase parts wipe themselves);
// this unit keeps the header compiled on its own and the layer a library.
#include "state/AppState.hpp"
