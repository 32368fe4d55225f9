#pragma once

#include "platform/ui/Sound.hpp"

typedef struct _Mix_Music Mix_Music;

namespace platform {

// Plays one MP3 at a time through SDL2_mixer without blocking the caller.
// Without a usable sound device it falls back to SDL's silent driver, which
// still "plays" every recording for its real length.
class SdlPlayer : public Sound {
public:
    SdlPlayer() = default;
    SdlPlayer(const SdlPlayer&) = delete;
    SdlPlayer& operator=(const SdlPlayer&) = delete;
    ~SdlPlayer() override;

    void Open(const Path& path) override;
    void Play() override;
    void Stop() override;
    void Close() override;
    bool IsPlaying() const override;

private:
    void EnsureAudio();

    bool audioOpen_ = false;
    Mix_Music* music_ = nullptr;
};

}  // namespace platform
