#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "ActionDriver.hpp"
#include "platform/file/Lock.hpp"
#include "platform/ui/LongWork.hpp"

// The long steps of the actions run off the window's thread: the window's
// timers keep firing, a progress window shows for work that lasts, and its
// cancel button stops the step at the next block. A stopped step is no
// failure: the action ends there, silently, with nothing written.
namespace {

using namespace std::chrono_literals;

const QString kGenerating = "Создание ключа";
const QString kEncrypting = "Шифровка файла";
const QString kSavingLog = "Запись лог-файла";
const QString kLookingUp = "Поиск файла в лог-файле";
const QString kDecrypting = "Дешифровка файла";

// Waits on the working thread, never forever.
template <class Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Holds the step described as `step` in its middle (some bytes done, not all)
// until `release` says so, once, in `program`'s long work. Removed with the
// object.
class HoldStep {
public:
    HoldStep(ProgramHarness& program, const QString& step,
             std::function<bool(const Progress&)> release)
        : longWork_(program.longWork) {
        longWork_.onReport = [this, step, release](const QString& description, uint64_t done,
                                                   uint64_t total, const Progress& progress) {
            if (description != step || done == 0 || done >= total || held) {
                return;
            }
            held = true;
            released = WaitFor([&] { return release(progress); });
        };
    }
    ~HoldStep() { longWork_.onReport = nullptr; }
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};

private:
    HookedLongWork& longWork_;
};

QWidget* ShownProgressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "ProgressWindow" && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Watches the window's thread: counts timer ticks and progress windows
// shown, and presses "Отмена" in a progress window once it shows, if asked.
class Watch : public QObject {
public:
    explicit Watch(bool cancel) : cancel_(cancel) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }
    std::atomic<int> ticks{0};
    int windowsShown = 0;
    QString title, description, fileName, barName, cancelText, cancelName;
    bool cancelHadFocus = false;

private:
    void Tick() {
        ++ticks;
        QWidget* window = ShownProgressWindow();
        if (window != nullptr && window == seen_ && cancel_ && !pressed_) {
            // A tick later, once shown: the keyboard is on "Отмена".
            auto* button = window->findChild<QPushButton*>("CancelButton");
            cancelHadFocus = QApplication::focusWidget() == button;
            pressed_ = true;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        if (window == nullptr || window == seen_) {
            return;
        }
        seen_ = window;
        pressed_ = false;
        ++windowsShown;
        title = window->windowTitle();
        description = window->findChild<QLabel*>("Description")->text();
        fileName = window->findChild<QLabel*>("FileName")->accessibleName();
        barName = window->findChild<QProgressBar*>("Bar")->accessibleName();
        auto* button = window->findChild<QPushButton*>("CancelButton");
        cancelText = button->text();
        cancelName = button->accessibleName();
    }

    bool cancel_;
    bool pressed_ = false;
    QTimer timer_;
    QPointer<QWidget> seen_;
};

// A started program with a small key loaded, blocks of 64 KiB, and a 1 MiB
// file "big" (16 blocks); with `onRecord`, also encrypted to "big.enc".
struct Started : ActionDriver {
    explicit Started(bool onRecord) {
        QCOMPARE(CreateKey(), outcome::kKeyCreated);
        QCOMPARE(LoadKey(), outcome::kKeyLoaded);
        State().cipherObject->blockSize = 65536;
        QVERIFY(WriteFile(Path("big"), RandomContent(1 << 20, 4)));
        if (onRecord) {
            QCOMPARE(Encrypt(Path("big"), Path("big.enc")), outcome::kEncrypted);
        }
    }
    // The whole log of one press.
    QStringList Run(QToolButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        return ui.TakeLog();
    }
    // The whole log of an encryption of "big" to "big.enc".
    QStringList EncryptBig() {
        ui.dialogs.openAnswers = {Path("big")};
        ui.dialogs.saveAnswers = {Path("big.enc")};
        return Run(Form1()->BitBtn3);
    }
};

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT
private slots:
    // Held in their middle until the window's timer has ticked five more
    // times: work on the window's own thread would never let it.
    void theWindowsTimerKeepsFiringDuringLongSteps_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("transform") << kEncrypting;
        QTest::newRow("key generation") << kGenerating;
    }
    void theWindowsTimerKeepsFiringDuringLongSteps() {
        QFETCH(QString, step);
        ActionDriver program;
        Watch watch(false);
        int ticksWhenHeld = 0;
        HoldStep hold(program, step, [&](const Progress&) {
            if (ticksWhenHeld == 0) {
                ticksWhenHeld = watch.ticks;
            }
            return watch.ticks >= ticksWhenHeld + 5;
        });
        if (step == kGenerating) {
            QCOMPARE(program.CreateKey(12, 3000000), outcome::kKeyCreated);
        } else {
            QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
            QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
            program.State().cipherObject->blockSize = 65536;
            QVERIFY(WriteFile(program.Path("big"), RandomContent(1 << 20, 4)));
            QCOMPARE(program.Encrypt(program.Path("big"), program.Path("big.enc")),
                     outcome::kEncrypted);
        }
        QVERIFY(hold.held);
        QVERIFY(hold.released);
    }

    // A runner knows only its own steps: while the program's step runs,
    // another runner has none, and once it has ended neither has.
    void aRunnerKnowsOnlyItsOwnSteps() {
        Started program(false);
        const platform::LongWork other;
        bool ownRunning = false;
        bool otherRunning = true;
        HoldStep hold(program, kEncrypting, [&](const Progress&) {
            ownRunning = program.longWork.Running();
            otherRunning = other.Running();
            return true;
        });
        QCOMPARE(program.EncryptBig().last(), outcome::kEncrypted);
        QVERIFY(hold.held);
        QVERIFY(ownRunning);
        QVERIFY(!otherRunning);
        QVERIFY(!program.longWork.Running());
    }

    // Work that ends within the threshold looks as it always did.
    void shortWorkShowsNoProgressWindow() {
        Watch watch(false);
        Started program(true);
        QCOMPARE(program.Decrypt(program.Path("big.enc"), program.Path("big.out")),
                 outcome::kDecrypted);
        QCOMPARE(watch.windowsShown, 0);
    }

    // Each kind of step stopped in its middle through the progress window:
    // the action ends there, with no prompt or message, and nothing new is
    // in the folder.
    void cancelInTheMiddleOfEachStep_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("file");  // as the progress window names it
        QTest::newRow("generation") << kGenerating << "OrloBrimvault.key";
        QTest::newRow("encryption") << kEncrypting << "big";
        QTest::newRow("measuring for the lookup") << kLookingUp << "big.enc";
        QTest::newRow("decryption") << kDecrypting << "big.enc";
    }
    void cancelInTheMiddleOfEachStep() {
        QFETCH(QString, step);
        QFETCH(QString, file);
        const auto untilCancelled = [](const Progress& progress) {
            return progress.cancelRequested.load();
        };
        Watch watch(true);
        if (step == kGenerating) {
            ActionDriver program;
            HoldStep hold(program, step, untilCancelled);
            program.ui.forms.scripts = {program.ConfirmPassPhrase(kPassPhrase),
                                        program.ConfirmPassPhrase(kPassPhrase),
                                        program.CreateWith(12, 3000000, 45)};
            QTest::mouseClick(program.Form1()->BitBtn1, Qt::LeftButton);
            // As when the creation dialog is closed: the prompt plays on.
            QCOMPARE(program.ui.TakeLog(),
                     (QStringList{"prompt /11.mp3", "show Form2", "show Form2", "stop",
                                  "prompt /15.mp3", "show Form3"}));
            QVERIFY(program.ui.sound.Playing());
            QVERIFY(!QFile::exists(program.key()));
            QCOMPARE(Entries(program.folder.path()).filter("OrloBrimvault").size(), 0);
            QCOMPARE(program.State().keyObject->keyCount, 0u);
            QVERIFY(hold.held);
            QVERIFY(hold.released);
        } else {
            const bool decrypting = step == kLookingUp || step == kDecrypting;
            Started program(decrypting);
            if (QTest::currentTestFailed()) {
                return;
            }
            HoldStep hold(program, step, untilCancelled);
            const QByteArray source = ReadFile(
                program.Path(decrypting ? QStringLiteral("big.enc") : QStringLiteral("big")));
            const QByteArray log = ReadFile(program.log());
            const int records = program.Records();
            const QString big = program.Path("big");
            const QStringList entries = Entries(program.folder.path());
            QStringList expected;
            if (decrypting) {
                program.ui.dialogs.openAnswers = {big + ".enc"};
                program.ui.dialogs.saveAnswers = {big + ".out"};
                expected = QStringList{"prompt /17.mp3", "open-dialog " + big};
                if (step == kDecrypting) {
                    expected += QStringList{"stop", "prompt /18.mp3", "save-dialog " + big};
                }
            } else {
                program.ui.dialogs.openAnswers = {big};
                program.ui.dialogs.saveAnswers = {big + ".enc"};
                // The dialogs start empty: nothing was chosen in them before.
                expected = QStringList{"prompt /16.mp3", "open-dialog ", "stop", "prompt /18.mp3",
                                       "save-dialog "};
            }
            QCOMPARE(program.Run(decrypting ? program.Form1()->BitBtn4 : program.Form1()->BitBtn3),
                     expected);
            QCOMPARE(ReadFile(program.Path(decrypting ? QStringLiteral("big.enc")
                                                      : QStringLiteral("big"))),
                     source);
            QCOMPARE(ReadFile(program.log()), log);
            QCOMPARE(program.Records(), records);
            QCOMPARE(Entries(program.folder.path()), entries);
            QVERIFY(hold.held);
            QVERIFY(hold.released);
        }
        QCOMPARE(watch.windowsShown, 1);
        QCOMPARE(watch.description, step);
        QCOMPARE(watch.fileName, file);
        QCOMPARE(watch.cancelText, QString("Отмена"));
        QCOMPARE(watch.cancelName, QString("Отмена"));
        QVERIFY(watch.cancelHadFocus);
        QVERIFY(!watch.barName.isEmpty());
        QCOMPARE(watch.title, QApplication::applicationName());
        QVERIFY(!ShownProgressWindow());
    }

    // A screen reader hears the window when it comes (what and which file),
    // then how far the work is at each quarter, no more often; the bar's
    // value reads as the bytes done and the time left. What it can read of
    // the window changes at most once a second, however often the window
    // shows a change. Each block of the encryption is held over more than
    // one refresh, and the block that reaches a quarter until it was said.
    void theProgressWindowIsAnnouncedAndSaysEachQuarter() {
        using Clock = std::chrono::steady_clock;
        Started program(false);
        Watch watch(false);
        QStringList heard;  // each new description of the control with the keyboard, or notice
        std::atomic<int> quarterHeard{0};
        QString valueText;
        QString told;  // all a screen reader reads of the window
        std::vector<Clock::time_point> toldChanges;
        int shownChanges = 0;
        int shownValue = -1;
        std::atomic<bool> windowUp{false};
        QTimer listener;
        listener.setInterval(5);
        connect(&listener, &QTimer::timeout, this, [&] {
            QWidget* window = ShownProgressWindow();
            if (window == nullptr) {
                return;
            }
            windowUp = true;
            auto* cancel = window->findChild<QPushButton*>("CancelButton");
            QString said = cancel->accessibleDescription();
            if (said != "Остановить работу" && !heard.contains(said)) {
                heard << said;
            }
            // The quarters come as a notification that shows.
            QWidget* notice = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (notice == nullptr) {
                    notice = top->findChild<QWidget*>("SpokenNotice");
                }
            }
            QVERIFY(notice != nullptr);
            if (notice->isVisible() && notice->accessibleName() != said) {
                said = notice->accessibleName();
                QCOMPARE(QAccessible::queryAccessibleInterface(notice)->role(),
                         QAccessible::Notification);
                if (!heard.contains(said)) {
                    heard << said;
                    ++quarterHeard;
                }
            }
            auto* bar = window->findChild<QProgressBar*>("Bar");
            QAccessibleInterface* barInterface = QAccessible::queryAccessibleInterface(bar);
            valueText = barInterface->text(QAccessible::Value);
            const QString now =
                QStringList{
                    valueText,
                    barInterface->valueInterface()->currentValue().toString(),
                    QAccessible::queryAccessibleInterface(window->findChild<QLabel*>("Status"))
                        ->text(QAccessible::Name),
                    QAccessible::queryAccessibleInterface(window->findChild<QLabel*>("FileName"))
                        ->text(QAccessible::Name),
                    cancel->accessibleDescription(),
                    notice->isVisible() ? notice->accessibleName() : QString()}
                    .join(u'|');
            if (!told.isEmpty() && now != told) {
                toldChanges.push_back(Clock::now());
            }
            told = now;
            if (bar->value() != shownValue) {
                shownValue = bar->value();
                ++shownChanges;
            }
        });
        listener.start();
        program.longWork.onReport = [&](const QString& description, uint64_t done, uint64_t total,
                                        const Progress&) {
            if (description != kEncrypting || done == 0 || done >= total) {
                return;
            }
            WaitFor([&] { return windowUp.load(); });
            const int from = watch.ticks;
            WaitFor([&] { return watch.ticks >= from + 15; });  // > one refresh
            const auto quarter = static_cast<int>(done * 4 / total);
            WaitFor([&] { return quarterHeard >= quarter; });
        };
        const auto unhook = qScopeGuard([&program] { program.longWork.onReport = nullptr; });
        QCOMPARE(program.EncryptBig().last(), outcome::kEncrypted);
        QCOMPARE(watch.windowsShown, 1);

        QVERIFY2(heard.size() == 4, qPrintable(heard.join(" | ")));
        QCOMPARE(heard[0], QString("Шифровка файла: big"));
        for (int quarter = 1; quarter <= 3; ++quarter) {
            const QString expected =
                QString("^Выполнено %1%: [\\d,]+ КБ из 1,0 МБ, осталось \\d+ с$").arg(quarter * 25);
            QVERIFY2(QRegularExpression(expected).match(heard[quarter]).hasMatch(),
                     qPrintable(heard[quarter]));
        }
        QVERIFY2(QRegularExpression("^[\\d,]+ (КБ|МБ) из 1,0 МБ, осталось \\d+ с$")
                     .match(valueText)
                     .hasMatch(),
                 qPrintable(valueText));
        QVERIFY2(toldChanges.size() >= 3, qPrintable(QString::number(toldChanges.size())));
        QVERIFY(shownChanges > static_cast<int>(toldChanges.size()));
        for (size_t i = 1; i < toldChanges.size(); ++i) {
            const auto gap = toldChanges[i] - toldChanges[i - 1];
            // The listener samples every 5 ms on the window's thread, which
            // a loaded machine may hold up after one telling and not after
            // the next: a margin, far from the window's 100 ms refresh.
            QVERIFY2(gap >= 900ms, qPrintable(QString::number((gap / 1ms))));
        }
    }

    // No second action starts during the work: a click on another button, a
    // key or a file dropped from another program is lost, as under a modal
    // dialog.
    void theMainWindowTakesNoInputDuringWork() {
        Started program(false);
        std::atomic<bool> clicked{false};
        HoldStep hold(program, kEncrypting, [&](const Progress&) { return clicked.load(); });
        QTimer clicker;
        clicker.setInterval(10);
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (hold.held && !clicked) {
                QTest::mouseClick(program.Form1()->BitBtn5, Qt::LeftButton);
                QTest::keyClick(program.Form1()->BitBtn1, Qt::Key_Space);
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(program.Path("big"))});
                const QPoint centre = program.Form1()->BitBtn4->rect().center();
                QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(program.Form1()->BitBtn4, &enter);
                QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
                QApplication::sendEvent(program.Form1()->BitBtn4, &drop);
                clicked = true;
            }
        });
        clicker.start();
        QStringList log = program.EncryptBig();
        QVERIFY(clicked);
        QCOMPARE(log.last(), outcome::kEncrypted);
        QTest::qWait(50);  // a drop that got through would start its action now
        log += program.ui.TakeLog();
        QVERIFY(!log.contains("prompt /17.mp3"));
        QVERIFY(!log.contains("show AboutBox"));
        QVERIFY(!log.contains("prompt /09.mp3"));
        QVERIFY(!log.contains("show Form2"));
    }

    // Closing the main window stops the work first; the action ends there,
    // nothing half-written, and the window closes when the work has ended.
    void closingTheMainWindowStopsTheWorkFirst() {
        Started program(false);
        program.Form1()->show();
        QVERIFY(QTest::qWaitForWindowExposed(program.Form1()));
        const QByteArray log = ReadFile(program.log());
        const int records = program.Records();
        HoldStep hold(program, kEncrypting,
                      [](const Progress& progress) { return progress.cancelRequested.load(); });
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (hold.held) {
                program.Form1()->close();
            }
        });
        closer.start();
        const QStringList lines = program.EncryptBig();
        closer.stop();
        QVERIFY(hold.released);
        QCOMPARE(lines.last(), QString("save-dialog "));  // nothing after the work
        QTRY_VERIFY(!program.Form1()->isVisible());
        QCOMPARE(ReadFile(program.log()), log);
        QCOMPARE(program.Records(), records);
        QVERIFY(QFileInfo(program.Path("big.enc")).size() < (1 << 20));
    }

    // Another copy holds the log's lock and does not let it go: the save waits
    // with the progress window up and "Отмена" enabled; "Отмена" ends the
    // action silently, nothing put in place and the log as it was. Once the
    // lock is free, the same encryption goes through.
    void aLockHeldElsewhereIsWaitedForAndCanBeCancelled() {
        Started program(false);
        {
            const platform::ExclusiveLock other(platform::LockPathFor(program.State().logFilePath));
            QVERIFY(other.IsHeld());
            const QStringList entries = Entries(program.folder.path());
            Watch watch(true);
            const QStringList lines = program.EncryptBig();
            QCOMPARE(lines.mid(4), (QStringList{"save-dialog ", "stop"}));
            QCOMPARE(watch.windowsShown, 1);
            QCOMPARE(watch.description, kSavingLog);
            QVERIFY(watch.cancelHadFocus);
            QCOMPARE(Entries(program.folder.path()), entries);
            QCOMPARE(program.Records(), 0);
        }
        QCOMPARE(program.EncryptBig().last(), outcome::kEncrypted);
        QCOMPARE(program.Records(), 1);
    }
};

QTEST_MAIN(LongWorkTest)
#include "test_long_work.moc"
