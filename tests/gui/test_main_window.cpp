/*
 * Drives the whole program through its main window and checks what the user would see and hear. A
 * ProgramHarness stands up the program; Start() brings up the windows so a test can click in them
 * directly, while Run() goes through the full start, event loop and end. Prompts, stops, error
 * boxes, shown forms and opened links land as strings in one log in the order they happen.
 * TakeLog() hands that log over and empties it, so a test that cares about a later step takes the
 * log once beforehand to drop the start-up entries.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "ProgramHarness.hpp"
#include "app/ABOUT.hpp"
#include "app/Program.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "state/AppState.hpp"

// A harness is built inside every test, so no window, log entry or playing sound carries over from
// one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startUpBuildsTheWindowAndPlaysTheGreeting() {
        ProgramHarness program;
        program.Start();
        QCOMPARE(program.ui.TakeLog(), QStringList{"prompt /07.mp3"});
        QVERIFY(program.ui.sound.Playing());

        QCOMPARE(program.Form1()->windowTitle(), QString("Orlo Brimvault 1.0"));
        QCOMPARE(program.Form1()->size(), QSize(334, 88));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(program.Form1()->minimumSize(), program.Form1()->maximumSize());
        struct Button {
            QToolButton* button;
            int left;
            const char* caption;
            const char* hint;
        };
        // The buttons stand 81 apart: 75 wide with a gap of 6. The last one starts at 8 + 3 * 81 =
        // 251 and ends at 326, which leaves the same margin of 8 to the window's width of 334.
        const Button buttons[] = {
            {program.Form1()->BitBtn1, 8, "Ключ", "Ключевой файл не загружен"},
            {program.Form1()->BitBtn3, 89, "Шифровка", "Загрузите ключевой файл"},
            {program.Form1()->BitBtn4, 170, "Дешифровка", "Без ключа дешифровка данных невозможна"},
            {program.Form1()->BitBtn5, 251, "Справка", "Информация о программе"},
        };
        for (const auto& b : buttons) {
            QCOMPARE(b.button->geometry(), QRect(b.left, 8, 75, 75));
            QCOMPARE(b.button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromUtf8(b.hint));
            QCOMPARE(b.button->iconSize(), QSize(50, 50));
            QVERIFY(!b.button->icon().isNull());
        }
        // Tab must follow the buttons from left to right, whatever order they were created in.
        QCOMPARE(program.Form1()->BitBtn1->nextInFocusChain(), program.Form1()->BitBtn3);
        QCOMPARE(program.Form1()->BitBtn3->nextInFocusChain(), program.Form1()->BitBtn4);
        QCOMPARE(program.Form1()->BitBtn4->nextInFocusChain(), program.Form1()->BitBtn5);

        const AppState& state = program.State();
        // The state holds paths as raw bytes, so the expected folder is turned into file name
        // bytes first and the comparison is byte for byte.
        const Text folder = QFile::encodeName(program.folder.path()).toStdString();
        QCOMPARE(state.programFolder.Bytes(), folder);
        QCOMPARE(state.keyFilePath.Bytes(), folder + "/OrloBrimvault.key");
        QCOMPARE(state.logFilePath.Bytes(), folder + "/OrloBrimvault.log");
        QVERIFY(!state.keyLoaded);
        QVERIFY(state.keyObject && state.cipherObject);
        // The cipher must point at the very key object the state owns. With a separate one, a key
        // loaded later would not reach the cipher.
        QCOMPARE(state.cipherObject->keyFile, state.keyObject.get());
        QCOMPARE(state.keyObject->keyCount, 0u);
    }

    void helpStopsThePromptPlaysAndShowsTheAboutBox() {
        ProgramHarness program;
        program.Start();
        program.ui.TakeLog();
        QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
        // The greeting is still playing here, so "stop" has to come before the new prompt.
        QCOMPARE(program.ui.TakeLog(), (QStringList{"stop", "prompt /09.mp3", "show AboutBox"}));
        QVERIFY(program.ui.sound.Playing());  // the box does not stop the prompt

        // With the greeting over, nothing is stopped.
        program.ui.sound.FinishPrompt();
        QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /09.mp3", "show AboutBox"}));
    }

    void enterPressesAPictureButton() {
        ProgramHarness program;
        program.Start();
        program.ui.sound.FinishPrompt();
        program.ui.TakeLog();
        // No "stop" precedes the first prompt because the greeting was finished above. The second
        // key finds that prompt still playing, hence the "stop" in the middle of the log. The
        // keypad's Enter is a separate key code and is tried as well.
        QTest::keyClick(program.Form1()->BitBtn5, Qt::Key_Return);
        QTest::keyClick(program.Form1()->BitBtn5, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /09.mp3", "show AboutBox", "stop",
                                                    "prompt /09.mp3", "show AboutBox"}));
    }

    void helpWithoutItsRecordingShowsThePlayersErrorAndRecovers() {
        // The listed recordings are absent from the start; RestorePrompt() brings one back later.
        ProgramHarness program({"09.mp3"});
        program.Start();
        program.ui.sound.FinishPrompt();
        program.ui.TakeLog();
        QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
        QStringList log = program.ui.TakeLog();
        // Exactly two entries also proves that the About box was not shown: the failed prompt ends
        // the click's work before that step.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0], QString("prompt-missing /09.mp3"));
        QVERIFY(log[1].startsWith("error Couldn't open"));
        QVERIFY(log[1].contains("09.mp3"));

        // The window stays usable; the recording back in place plays again.
        program.RestorePrompt("09.mp3");
        QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /09.mp3", "show AboutBox"}));
    }

    void aboutBoxLayoutAndItsLink() {
        ProgramHarness program;
        program.Start();
        QCOMPARE(program.AboutBox()->windowTitle(), QString("О программе"));
        QCOMPARE(program.AboutBox()->size(), QSize(298, 213));
        QCOMPARE(program.AboutBox()->Panel1->geometry(), QRect(8, 8, 281, 161));
        QCOMPARE(program.AboutBox()->ProgramIcon->geometry(), QRect(8, 8, 100, 79));
        QVERIFY(!program.AboutBox()->ProgramIcon->pixmap().isNull());
        QCOMPARE(program.AboutBox()->ProductName->text(), QString("Orlo Brimvault"));
        QCOMPARE(program.AboutBox()->Version->text(), QString("Версия 1.0"));
        QCOMPARE(program.AboutBox()->OKButton->geometry(), QRect(111, 180, 75, 25));
        QVERIFY(program.AboutBox()->OKButton->isDefault());

        const QUrl address = TAboutBox::ProductUpdateAddress();
        QCOMPARE(address.path(), QString("/products_update.php"));
        QCOMPARE(address.query(), QString("PRODUCT_NAME=OrloBrimvault&VERSION=1.0"));

        // Each click on the link asks the shell once; the box stays open.
        program.ui.forms.scripts.push_back([&](QDialog& box) {
            QTest::mouseClick(program.AboutBox()->Comments, Qt::LeftButton);
            QTest::mouseClick(program.AboutBox()->Comments, Qt::LeftButton);
            QVERIFY(box.isVisible());
            QTest::keyClick(&box, Qt::Key_Escape);  // no button cancels the box
            QVERIFY(box.isVisible());
            QTest::keyClick(program.AboutBox()->OKButton, Qt::Key_Return);  // the default button
            QVERIFY(!box.isVisible());
        });
        program.ui.TakeLog();
        QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
        // The log holds the address in its fully encoded form, so the expected text is built the
        // same way. It appears twice, once per click on the link.
        const QString url = "url " + address.toString(QUrl::FullyEncoded);
        QCOMPARE(program.ui.TakeLog(),
                 (QStringList{"stop", "prompt /09.mp3", "show AboutBox", url, url}));
    }

    void startUpWithoutTheGreetingEndsWithTheErrorBoxAndZero() {
        ProgramHarness program({"07.mp3"});
        bool mainWindowShown = false;
        QTimer watcher;
        // Run() blocks, so a timer looks at the window from inside whatever event loop runs
        // meanwhile. The flag latches: one sighting is enough, even if the window is gone at the
        // next tick. Form1() is null until the window is made, so that is tested first.
        connect(&watcher, &QTimer::timeout, [&] {
            mainWindowShown =
                mainWindowShown || (program.Form1() != nullptr && program.Form1()->isVisible());
        });
        watcher.start(1);
        QCOMPARE(program.Run(*qApp), 0);
        QStringList log = program.ui.TakeLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0], QString("prompt-missing /07.mp3"));
        QVERIFY(log[1].startsWith("error Couldn't open"));
        QVERIFY(!mainWindowShown);
        // Run() leaves no main window behind, whether the start failed or, as in the next test,
        // the window was closed.
        QCOMPARE(program.Form1(), nullptr);
    }

    void programRunsUntilTheMainWindowCloses() {
        ProgramHarness program;
        // Fires inside Run()'s event loop, once the windows are up. Closing the main window is
        // what lets Run() return.
        QTimer::singleShot(50, [&] {
            QVERIFY(program.Form1() && program.Form1()->isVisible());
            QVERIFY(program.AboutBox() && program.Form2() && program.Form3());
            QVERIFY(!program.Form2()->isVisible() && !program.Form3()->isVisible());
            program.Form1()->close();
        });
        QCOMPARE(program.Run(*qApp), 0);
        QCOMPARE(program.ui.TakeLog(), QStringList{"prompt /07.mp3"});
        QCOMPARE(program.Form1(), nullptr);
    }
};

// Supplies main() with the QApplication that qApp refers to above. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
