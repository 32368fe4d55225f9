#include "app/Prompts.hpp"

#include "app/Unit1.hpp"
#include "platform/ui/Dialogs.hpp"
#include "state/AppState.hpp"

void StopPromptIfPlaying() {
    auto& player = Form1->MediaPlayer1;
    if (player.GetMode() == platform::TMediaPlayer::Mode::Playing) {
        player.Stop();
    }
}

void PlayPrompt(const char* name) {
    auto& player = Form1->MediaPlayer1;
    player.FileName = State().promptFolder + name;
    player.Open();
    player.Play();
}

void ShowMessage(const char* utf8Text) {
    platform::CurrentDialogs().ShowMessage(QString::fromUtf8(utf8Text));
}

void ShowMessage(const char* utf8Text, const QString& informativeText) {
    if (informativeText.isEmpty()) {
        ShowMessage(utf8Text);
    } else {
        platform::CurrentDialogs().ShowMessageWithInfo(QString::fromUtf8(utf8Text),
                                                       informativeText);
    }
}
