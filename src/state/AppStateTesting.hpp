#pragma once

// A seam through which tests start the program again in one process. The
// program never calls it.

// Back to the state before start-up: the pass phrase wiped, nothing loaded.
void ResetStateForTesting();
