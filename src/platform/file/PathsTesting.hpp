#pragma once

#include "base/Path.hpp"

// A seam through which tests run the program as if it lay in a folder of
// their own. The program never calls it.

namespace platform {

// ExecutablePath() gives `path` instead; an empty path restores the real one.
void SetExecutablePathForTesting(const Path& path);

}  // namespace platform
