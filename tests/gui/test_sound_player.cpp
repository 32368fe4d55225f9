#include <QtTest>

#include "platform/ui/SdlPlayer.hpp"
#include "platform/ui/Sound.hpp"

// The real SDL2_mixer player with real recordings; under SDL's silent driver
// they still play for their real length.
class SoundPlayerTest : public QObject {
    Q_OBJECT
private slots:
    void playsWithoutBlockingStopsAndCutsOff() {
        platform::SdlPlayer player;
        QVERIFY(!player.IsPlaying());
        QElapsedTimer clock;
        clock.start();
        player.Open(PROMPTS_DIR "/07.mp3");
        player.Play();
        QVERIFY(clock.elapsed() < 1000);  // returns long before the greeting ends
        QVERIFY(player.IsPlaying());

        // A second recording cuts off the first at once.
        player.Open(PROMPTS_DIR "/09.mp3");
        QVERIFY(!player.IsPlaying());
        player.Play();
        QVERIFY(player.IsPlaying());
        player.Stop();
        QVERIFY(!player.IsPlaying());
        player.Stop();  // stopping a stopped player does nothing
        QVERIFY(!player.IsPlaying());
    }

    void recordingEndsByItself() {
        platform::SdlPlayer player;
        player.Open(PROMPTS_DIR "/05.mp3");
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!player.IsPlaying(), 15000);
    }

    void missingFileRaisesThePlayersText() {
        platform::SdlPlayer player;
        player.Open(PROMPTS_DIR "/07.mp3");
        player.Play();
        try {
            player.Open(PROMPTS_DIR "/03.mp3");
            QFAIL("no error for a missing recording");
        } catch (const platform::PlayerError& error) {
            QVERIFY(std::string(error.what()).size() > 0);
        }
        QVERIFY(!player.IsPlaying());  // nothing open afterwards
        player.Open(PROMPTS_DIR "/09.mp3");
        player.Play();
        QVERIFY(player.IsPlaying());
    }
};

QTEST_GUILESS_MAIN(SoundPlayerTest)
#include "test_sound_player.moc"
