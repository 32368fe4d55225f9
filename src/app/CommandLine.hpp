#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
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
    // Names given that are no file to work on, one line each ("«x»: такого
    // файла нет."): the others are worked on and these listed with them.
    QStringList refused;
};

// The parsed command line: start the window with a request, or print a text
// and end without one (help and version on standard output, an error on
// standard error).
struct CommandLine {
    enum class Outcome { Start, Help, Version, Error };
    Outcome outcome = Outcome::Start;
    // What to print for Help, Version and Error; for Start, the names left
    // out, for standard error.
    QString text;
    StartRequest request;
    // What the toolkit gets: the program's name, then only its own window
    // options (-platform, -style, ...) given before "--" that name no file.
    std::vector<std::string> toolkitArguments;
};

// The exit status of a start with a request: 0 when every file was done,
// kNotAllDoneExit when any failed or was not done (cancelled, the key not
// loaded, the program closed first), kCommandLineErrorExit when the command
// line was refused.
inline constexpr int kNotAllDoneExit = 1;
inline constexpr int kCommandLineErrorExit = 2;

// A request as a later start hands it to the running program, and back.
// nullopt for bytes that are no request.
QByteArray EncodeRequest(const StartRequest& request);
std::optional<StartRequest> DecodeRequest(const QByteArray& bytes);

// Parses the program's arguments as the system passed them (the first is the
// program itself). Needs no display and no application object; relative
// paths are taken from the current folder. Everything after "--", and every
// argument naming an existing file, is a file; a missing file or a folder
// is left out of the request (StartRequest::refused), and refused as an
// error when no file is left.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
