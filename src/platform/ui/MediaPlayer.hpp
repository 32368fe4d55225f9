#pragma once

#include "base/Path.hpp"

namespace platform {

class Sound;

// The main window's hidden media player: a file name, open, play, stop,
// close and a mode. It plays through the Sound it is given, so tests can
// hear it.
class TMediaPlayer {
public:
    enum class Mode { NotReady, Playing, Stopped };

    explicit TMediaPlayer(Sound& sound) : sound_(sound) {}
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;
    ~TMediaPlayer() { Close(); }

    Path FileName;

    // Closes what is open (silencing it), then opens FileName; throws
    // PlayerError with the sound system's text, leaving nothing open.
    void Open();
    void Play();
    void Stop();
    void Close();
    Mode GetMode() const;

private:
    Sound& sound_;
    bool open_ = false;
};

}  // namespace platform
