#pragma once

#include <string>

// A byte string with a counted length: pass-phrase parts in code page 1251,
// paths in the file system's own bytes, the log text. May hold any byte.
using Text = std::string;
