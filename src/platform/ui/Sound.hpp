#pragma once

#include <stdexcept>

#include "base/Path.hpp"

namespace platform {

// Raised when a prompt recording cannot be opened; carries the sound
// library's own text.
class PlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sound: the player of the prompt recordings, at most one open at a time,
// playing without blocking the caller.
class Sound {
public:
    virtual ~Sound() = default;

    // Closes what is open first; throws PlayerError, leaving nothing open.
    virtual void Open(const Path& path) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool IsPlaying() const = 0;
};

}  // namespace platform
