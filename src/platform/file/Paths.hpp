#pragma once

#include "base/Path.hpp"
#include "base/Text.hpp"

// Paths: their parts, their one spelling, the program's own.

namespace platform {

// The folder part of a path: everything before its last "/", without a
// trailing separator except for the root folder itself. "" when there is no "/".
Path FolderOf(const Path& path);

// The folder a path's last part is in, "." for a bare name.
Path FolderOrHere(const Path& path);

// The last part of a path: everything after its last "/".
Text NameOf(const Path& path);

// `name` in `folder`, with one "/" between them.
Path Joined(const Path& folder, const Text& name);

// The path with every link resolved, or "" when it names nothing.
Path RealPath(const Path& path);

// The process's current folder, or "" when it cannot be known (removed, or
// out of this user's reach).
Path CurrentFolder();

// The full path of the running executable (from /proc/self/exe).
Path ExecutablePath();

}  // namespace platform
