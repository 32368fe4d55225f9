#pragma once

#include "base/Text.hpp"

// Paths as texts: their parts, their one spelling, the program's own.

namespace platform {

// The folder part of a path: everything before its last "/", without a
// trailing separator except for the root folder itself. "" when there is no "/".
Text FolderOf(const Text& path);

// The last part of a path: everything after its last "/".
Text NameOf(const Text& path);

// `name` in `folder`, with one "/" between them.
Text Joined(const Text& folder, const Text& name);

// The path with every link resolved, or "" when it names nothing.
Text RealPath(const Text& path);

// The full path of the running executable (from /proc/self/exe).
Text ExecutablePath();

}  // namespace platform
