#include "platform/ui/MediaPlayer.hpp"

#include "platform/ui/Sound.hpp"

namespace platform {

void TMediaPlayer::Open() {
    Close();
    CurrentSound().Open(FileName);
    open_ = true;
}

void TMediaPlayer::Play() {
    if (open_) {
        CurrentSound().Play();
    }
}

void TMediaPlayer::Stop() {
    if (open_) {
        CurrentSound().Stop();
    }
}

void TMediaPlayer::Close() {
    if (open_) {
        open_ = false;
        CurrentSound().Close();
    }
}

TMediaPlayer::Mode TMediaPlayer::GetMode() const {
    if (!open_) {
        return Mode::NotReady;
    }
    return CurrentSound().IsPlaying() ? Mode::Playing : Mode::Stopped;
}

}  // namespace platform
