/*
 * Plays a recorded prompt on the player it is handed and shows message boxes through the given
 * Dialogs, keeping no state of its own.
 */
#include "app/Prompts.hpp"

#include "platform/ui/Dialogs.hpp"
#include "platform/ui/MediaPlayer.hpp"

void StopPromptIfPlaying(platform::TMediaPlayer& player) {
    if (player.GetMode() == platform::TMediaPlayer::Mode::Playing) {
        player.Stop();
    }
}

void PlayPrompt(platform::TMediaPlayer& player, const Path& promptFolder, const char* name) {
    // The names begin with their slash.
    player.FileName = Path(promptFolder.Bytes() + name);
    // Open works on the FileName just set, so the order matters; when it throws, Play is not
    // reached.
    player.Open();
    player.Play();
}

void ShowMessage(platform::Dialogs& dialogs, const char* utf8Text) {
    dialogs.ShowMessage(QString::fromUtf8(utf8Text));
}

void ShowMessage(platform::Dialogs& dialogs, const char* utf8Text, const QString& informativeText) {
    if (informativeText.isEmpty()) {
        ShowMessage(dialogs, utf8Text);
    } else {
        dialogs.ShowMessageWithInfo(QString::fromUtf8(utf8Text), informativeText);
    }
}
