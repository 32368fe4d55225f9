#include "platform/ui/MediaPlayer.hpp"

#include "platform/ui/Ui.hpp"

namespace platform {

void TMediaPlayer::Open() {
    Close();
    CurrentUi().PlayerOpen(FileName);
    open_ = true;
}

void TMediaPlayer::Play() {
    if (open_) {
        CurrentUi().PlayerPlay();
    }
}

void TMediaPlayer::Stop() {
    if (open_) {
        CurrentUi().PlayerStop();
    }
}

void TMediaPlayer::Close() {
    if (open_) {
        open_ = false;
        CurrentUi().PlayerClose();
    }
}

TMediaPlayer::Mode TMediaPlayer::GetMode() const {
    if (!open_) {
        return Mode::NotReady;
    }
    return CurrentUi().PlayerIsPlaying() ? Mode::Playing : Mode::Stopped;
}

}  // namespace platform
