#pragma once

#include <QString>
#include <string>
#include <vector>

#include "base/Path.hpp"

// What the command line asks the program to do once its window is up.
struct StartRequest {
    enum class Mode {
        None,     // no files: just the window
        Encrypt,  // --encrypt FILE...
        Decrypt,  // --decrypt FILE...
        Auto,     // bare files ("Open with"): decrypt what the log knows, encrypt the rest
    };
    Mode mode = Mode::None;
    // Absolute paths of existing regular files, in the order given, as the
    // system passed them (bytes: a name need not be valid text).
    std::vector<Path> files;
};

// The parsed command line: start the window with a request, or print a text
// and end without one (help and version on standard output, an error on
// standard error).
struct CommandLine {
    enum class Outcome { Start, Help, Version, Error };
    Outcome outcome = Outcome::Start;
    QString text;  // what to print for Help, Version and Error
    StartRequest request;
    // What the toolkit gets: the program's name, then only its own window
    // options (-platform, -style, ...) given before "--" that name no file.
    std::vector<std::string> toolkitArguments;
};

// The exit code of a command line that is refused.
inline constexpr int kCommandLineErrorExit = 2;

// Parses the program's arguments as the system passed them (the first is the
// program itself). Needs no display and no application object; relative
// paths are taken from the current folder. Everything after "--", and every
// argument naming an existing file, is a file; a missing file or a folder
// is refused as an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
