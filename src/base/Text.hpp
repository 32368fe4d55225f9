#pragma once

#include <string>

// A byte string with a counted length: the log text, a record's fields,
// names and plain texts. May hold any byte. A file system path is a Path
// (base/Path.hpp) and a secret a SecretBytes (base/Secret.hpp).
using Text = std::string;
