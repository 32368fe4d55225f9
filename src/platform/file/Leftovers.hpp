#pragma once

#include "base/Path.hpp"
#include "base/Text.hpp"
#include "platform/file/File.hpp"

namespace platform {

// The named temporaries ".OrloBrimvault-XXXXXX" that a file system without
// unnamed files makes necessary, noted so that a later start can remove what
// a kill or a power cut left behind. Each note is a file of its own in the
// record folder, holding the temporary's full path and locked by the process
// that made it for as long as it lives: a note nobody holds belongs to a
// process that is gone.
class Leftovers {
public:
    Leftovers() = default;
    explicit Leftovers(Path recordFolder) : recordFolder_(std::move(recordFolder)) {}

    // One temporary's note, taken back (its file removed) when it goes away:
    // after the temporary was placed or removed.
    class Note {
    public:
        Note() = default;
        Note(Note&& other) noexcept = default;
        Note& operator=(Note&& other) noexcept;
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;
        ~Note() { Drop(); }
        bool Taken() const { return record_.IsOpen(); }

    private:
        friend class Leftovers;
        void Drop();
        File record_;
        Path recordPath_;
    };

    // Notes that `name` in `folder` is about to be created. A note not taken
    // (no record folder, or it cannot be written) is returned empty: the
    // temporary is then only removed by the process that made it.
    Note Noted(const File& folder, const Text& name) const;

    // Removes the temporaries whose processes are gone, and their notes.
    // Notes of temporaries in a folder that is not there now (a disk taken
    // out) are kept for a later start. How many notes were cleared.
    int Sweep() const;

    const Path& RecordFolder() const { return recordFolder_; }

private:
    Path recordFolder_;
};

// Whether a name is one the program gives its temporaries.
bool IsTemporaryName(const Text& name);

// A new temporary name: ".OrloBrimvault-" and six random letters.
Text TemporaryName();

}  // namespace platform
