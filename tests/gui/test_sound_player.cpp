#include <alsa/asoundlib.h>
#include <stdio.h>
#include <unistd.h>

#include <QTemporaryFile>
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
        player.Open(Path(PROMPTS_DIR "/07.mp3"));
        player.Play();
        QVERIFY(clock.elapsed() < 1000);  // returns long before the greeting ends
        QVERIFY(player.IsPlaying());

        // A second recording cuts off the first at once.
        player.Open(Path(PROMPTS_DIR "/09.mp3"));
        QVERIFY(!player.IsPlaying());
        player.Play();
        QVERIFY(player.IsPlaying());
        player.Stop();
        QVERIFY(!player.IsPlaying());
        player.Stop();  // stopping a stopped player does nothing
        QVERIFY(!player.IsPlaying());
    }

    // Looking for a device through ALSA where there is no sound card: ALSA's
    // complaints about the missing card stay off standard error, and its
    // later errors are reported again.
    void probingAlsaIsQuietAndLaterErrorsAreNot() {
        QTemporaryFile probe;
        QTemporaryFile later;
        QVERIFY(probe.open() && later.open());
        const int saved = dup(STDERR_FILENO);
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", "alsa");
        fflush(stderr);
        dup2(probe.handle(), STDERR_FILENO);
        {
            platform::SdlPlayer player;
            player.Open(Path(PROMPTS_DIR "/07.mp3"));
            player.Play();
            QVERIFY(player.IsPlaying());
        }
        fflush(stderr);
        dup2(later.handle(), STDERR_FILENO);
        snd_pcm_t* pcm = nullptr;
        const bool opened = snd_pcm_open(&pcm, "no-such-device", SND_PCM_STREAM_PLAYBACK, 0) == 0;
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        qputenv("SDL_AUDIODRIVER", driver);
        QVERIFY(!opened);
        const auto text = [](const QTemporaryFile& file) {
            QFile reread(file.fileName());
            return reread.open(QIODevice::ReadOnly) ? reread.readAll() : QByteArray("unreadable");
        };
        QVERIFY2(!text(probe).contains("ALSA lib"), text(probe).constData());
        QVERIFY2(text(later).contains("ALSA lib"), text(later).constData());
    }

    void recordingEndsByItself() {
        platform::SdlPlayer player;
        player.Open(Path(PROMPTS_DIR "/05.mp3"));
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!player.IsPlaying(), 15000);
    }

    void missingFileRaisesThePlayersText() {
        platform::SdlPlayer player;
        player.Open(Path(PROMPTS_DIR "/07.mp3"));
        player.Play();
        try {
            player.Open(Path(PROMPTS_DIR "/03.mp3"));
            QFAIL("no error for a missing recording");
        } catch (const platform::PlayerError& error) {
            QVERIFY(std::string(error.what()).size() > 0);
        }
        QVERIFY(!player.IsPlaying());  // nothing open afterwards
        player.Open(Path(PROMPTS_DIR "/09.mp3"));
        player.Play();
        QVERIFY(player.IsPlaying());
    }
};

QTEST_GUILESS_MAIN(SoundPlayerTest)
#include "test_sound_player.moc"
