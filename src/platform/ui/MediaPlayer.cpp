/*
 * Guards a shared Sound with an open flag, so playing, stopping and closing do nothing until an
 * Open has succeeded.
 */
#include "platform/ui/MediaPlayer.hpp"

#include "platform/ui/Sound.hpp"

namespace platform {

void TMediaPlayer::Open() {
    Close();
    // Should this throw, `open_` is still false from the Close above.
    sound_.Open(FileName);
    open_ = true;
}

void TMediaPlayer::Play() {
    if (open_) {
        sound_.Play();
    }
}

void TMediaPlayer::Stop() {
    if (open_) {
        sound_.Stop();
    }
}

void TMediaPlayer::Close() {
    if (open_) {
        // Cleared first, so a second Close does nothing.
        open_ = false;
        sound_.Close();
    }
}

TMediaPlayer::Mode TMediaPlayer::GetMode() const {
    if (!open_) {
        return Mode::NotReady;
    }
    return sound_.IsPlaying() ? Mode::Playing : Mode::Stopped;
}

}  // namespace platform
