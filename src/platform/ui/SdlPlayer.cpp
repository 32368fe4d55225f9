#include "platform/ui/SdlPlayer.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <alsa/asoundlib.h>

#include "platform/ui/Sound.hpp"

namespace platform {

namespace {

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// While SDL looks for a sound device, ALSA prints each failed probe of a
// missing card on standard error ("ALSA lib ..."); the fallback below says
// all the program needs to know. Afterwards ALSA reports as usual again.
class QuietAlsaProbe {
public:
    QuietAlsaProbe() { snd_lib_error_set_handler(&IgnoreAlsaMessage); }
    ~QuietAlsaProbe() { snd_lib_error_set_handler(nullptr); }
    QuietAlsaProbe(const QuietAlsaProbe&) = delete;
    QuietAlsaProbe& operator=(const QuietAlsaProbe&) = delete;
};

bool OpenDevice() {
    const QuietAlsaProbe quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

SdlPlayer::~SdlPlayer() {
    Close();
    if (audioOpen_) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlPlayer::EnsureAudio() {
    if (audioOpen_) {
        return;
    }
    // Ctrl+C must still end the program, and the window owns no SDL signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Mix_Init(MIX_INIT_MP3);
    if (!OpenDevice()) {
        // No sound device: play silently so the program still works. The
        // override beats an SDL_AUDIODRIVER variable that named a dead driver.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!OpenDevice()) {
            throw PlayerError(SDL_GetError());
        }
    }
    audioOpen_ = true;
}

void SdlPlayer::Open(const Path& path) {
    Close();
    EnsureAudio();
    music_ = Mix_LoadMUS(path.CStr());
    if (music_ == nullptr) {
        throw PlayerError(Mix_GetError());
    }
}

void SdlPlayer::Play() {
    if (music_ != nullptr) {
        Mix_PlayMusic(music_, 0);  // a failure to start is not reported
    }
}

void SdlPlayer::Stop() {
    if (audioOpen_) {
        Mix_HaltMusic();
    }
}

void SdlPlayer::Close() {
    if (music_ != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
}

bool SdlPlayer::IsPlaying() const {
    return audioOpen_ && music_ != nullptr && Mix_PlayingMusic() != 0;
}

}  // namespace platform
