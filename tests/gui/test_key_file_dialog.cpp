/*
 * Drives the key file dialog, Form3, through real focus changes, key presses, mouse clicks and
 * timer ticks, and checks its texts and the three requested values in the program state. Each test
 * builds and starts its own ProgramHarness, so no dialog content passes from one test to the next.
 * Helpers read the three edits, count ticks and random draws, and open the dialog modally with a
 * script that plays the user. Tests that need predictable numbers hand the harness a counted
 * random source before it starts. Focus checks depend on the window being active first, and checks
 * of preset values depend on a tick having happened.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>
#include <deque>

#include "ProgramHarness.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit3.hpp"
#include "key/Random.hpp"
#include "platform/ui/Fonts.hpp"
#include "state/AppState.hpp"

namespace {

// The program's random source for one test: queued draws first, then a
// simple varying sequence; every draw is counted, whoever takes it.
class CountedDraws : public RandomSource {
public:
    // The lambda captures this and uses members that are built after the base, so it must not be
    // called during base construction. It also ties the source to this object's address, so the
    // tests declare it before the harness and it is destroyed after it.
    CountedDraws()
        : RandomSource([this] {
              ++count;
              if (!queued.empty()) {
                  const uint32_t r = queued.front();
                  queued.pop_front();
                  return r;
              }
              // Unsigned arithmetic wraps modulo 2^32, and the shift drops the lowest bit, so
              // generated draws lie in 0 to 2147483647. The fixed start value makes the sequence
              // the same in every run.
              next_ = next_ * 1103515245u + 12345u;
              return next_ >> 1;
          }) {}

    // Filled by a test after Start() to fix the next draws; once it is empty, the generated
    // sequence takes over without an error, so compare count as well to notice extra draws.
    std::deque<uint32_t> queued;
    int count = 0;

private:
    uint32_t next_ = 2024;
};

// Ticks of Timer1 seen since construction.
class TickCounter {
public:
    // Only the timer's signal is counted; calling the Timer1Timer handler directly leaves n
    // unchanged. Form3 must already exist, so tests create the counter after Start().
    explicit TickCounter(ProgramHarness& program) {
        QObject::connect(program.Form3()->Timer1, &QTimer::timeout, &context_, [this] { ++n; });
    }
    int n = 0;

private:
    // Serves as the connection's context: when the counter is destroyed the connection goes with
    // it, so a later tick cannot reach a dead this.
    QObject context_;
};

// Maps the edit column of the data tables to a widget: 1 is the key count, 2 the file size, and
// any other number gives the percentage edit.
QLineEdit* EditNumber(ProgramHarness& program, int number) {
    return number == 1   ? program.Form3()->Edit1
           : number == 2 ? program.Form3()->Edit2
                         : program.Form3()->Edit3;
}

// Returns -1 for empty text, trailing characters or a number too large for qint64. That is below
// every low bound in Ranges, so Within fails on such text instead of accepting it.
qint64 Number(const QLineEdit* edit) {
    bool ok = false;
    const qint64 value = edit->text().toLongLong(&ok);
    return ok ? value : -1;
}

struct Ranges {
    qint64 countLow, countHigh, sizeLow, sizeHigh, percentLow, percentHigh;  // all inclusive
};
// The count and size ranges of these two presets do not overlap (15 is below 30, 999999 below
// 5000000), so values within one set cannot pass for the other. Only the percentage range is
// shared.
constexpr Ranges kSimpleRanges{10, 15, 100000, 999999, 10, 89};
constexpr Ranges kMaximalRanges{30, 50, 5000000, 19999999, 10, 89};

bool Within(ProgramHarness& program, const Ranges& r) {
    const qint64 count = Number(program.Form3()->Edit1);
    const qint64 size = Number(program.Form3()->Edit2);
    const qint64 percent = Number(program.Form3()->Edit3);
    return count >= r.countLow && count <= r.countHigh && size >= r.sizeLow && size <= r.sizeHigh &&
           percent >= r.percentLow && percent <= r.percentHigh;
}

// Takes a copy in the order count, size, percentage; callers compare whole snapshots or index them
// in that order.
QStringList Texts(ProgramHarness& program) {
    return {program.Form3()->Edit1->text(), program.Form3()->Edit2->text(),
            program.Form3()->Edit3->text()};
}

// Shows Form3 non-modally as the active window, so that focus moves for real.
bool ShowActive(ProgramHarness& program) {
    program.Form3()->show();
    program.Form3()->activateWindow();
    // Waiting runs the event loop, so a timer tick may change the texts meanwhile. The result is
    // false on timeout and must be checked, since focus assertions mean nothing in an inactive
    // window.
    return QTest::qWaitForWindowActive(program.Form3());
}

// The Key action's way of asking: requested key count to 0, show modally.
void AskAsTheKeyAction(ProgramHarness& program, ScriptedForms::Script script) {
    // Wraps the script so that it starts only once the dialog is active. A failing QVERIFY here or
    // in a script returns from that lambda alone; the test function goes on after ShowModal and
    // needs its own checks.
    program.ui.forms.scripts.push_back([script](QDialog& form) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        script(form);
    });
    // Zero lies below the smallest count the dialog leaves in its edit, so a count still at 0
    // afterwards shows that nothing was stored.
    program.State().requestedKeyCount = 0;
    program.ui.forms.ShowModal(*program.Form3());
}

}  // namespace

class KeyFileDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, because the font family, label size and text width checks
    // depend on the fonts available.
    void initTestCase() { platform::RegisterWindowsFonts(); }

    void windowAndControlsAsLaidOut() {
        ProgramHarness program;
        program.Start();
        QCOMPARE(program.Form3()->parentWidget(), static_cast<QWidget*>(program.Form1()));
        QCOMPARE(program.Form3()->windowTitle(), QString("Создание ключевого файла"));
        QCOMPARE(program.Form3()->size(), QSize(263, 156));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(program.Form3()->minimumSize(), program.Form3()->maximumSize());
        QVERIFY(!(program.Form3()->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(program.Form3()->font().family(), QString("Tahoma"));
        QCOMPARE(program.Form3()->font().pixelSize(), 11);

        QCOMPARE(program.Form3()->Button1->geometry(), QRect(88, 123, 75, 25));
        QCOMPARE(program.Form3()->Button1->text(), QString("Создать"));
        QCOMPARE(program.Form3()->ComboBox1->geometry(), QRect(152, 8, 97, 21));
        QVERIFY(!program.Form3()->ComboBox1->isEditable());
        QCOMPARE(program.Form3()->ComboBox1->count(), 4);
        const char* schemes[] = {"Простая", "Улучшенная", "Максимальная", "Ручная"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(program.Form3()->ComboBox1->itemText(i), QString::fromUtf8(schemes[i]));
        }
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 0);
        // Every scheme's name shows whole in the closed list.
        QStyleOptionComboBox list;
        list.initFrom(program.Form3()->ComboBox1);
        // Asks the style for the text area of the closed list, which excludes the arrow; the full
        // widget width of 97 would let a name run under it.
        const QRect field = program.Form3()->ComboBox1->style()->subControlRect(
            QStyle::CC_ComboBox, &list, QStyle::SC_ComboBoxEditField, program.Form3()->ComboBox1);
        for (const char* scheme : schemes) {
            QVERIFY2(program.Form3()->ComboBox1->fontMetrics().horizontalAdvance(
                         QString::fromUtf8(scheme)) <= field.width() - 2,
                     scheme);
        }

        struct EditRow {
            QLineEdit* edit;
            int top;
            const char* hint;
        };
        const EditRow edits[] = {
            {program.Form3()->Edit1, 35,
             "Может принимать значение от 10 до 100, чем больше значение, тем меньше скорость "
             "шифровки/дешифровки"},
            {program.Form3()->Edit2, 62, "Может принимать значение от 10000 до 100000000"},
            {program.Form3()->Edit3, 89, "Может быть от 10 до 90"},
        };
        for (const EditRow& row : edits) {
            QCOMPARE(row.edit->geometry(), QRect(152, row.top, 97, 21));
            QCOMPARE(row.edit->toolTip(), QString::fromUtf8(row.hint));
        }
        struct LabelRow {
            QLabel* label;
            int top;
            const char* text;
        };
        const LabelRow labels[] = {
            {program.Form3()->Label1, 8, "Схема"},
            {program.Form3()->Label2, 38, "Количество ключей"},
            {program.Form3()->Label3, 65, "Размер ключевого файла"},
            {program.Form3()->Label4, 92, "% включенных битов"},
        };
        for (const LabelRow& row : labels) {
            QCOMPARE(row.label->pos(), QPoint(8, row.top));
            QCOMPARE(row.label->text(), QString::fromUtf8(row.text));
            // In the program's own font the text fits left of the controls.
            QVERIFY2(row.label->geometry().right() < 152, row.text);
            QCOMPARE(row.label->size(), row.label->sizeHint());
        }

        const QWidget* order[] = {program.Form3()->Button1, program.Form3()->ComboBox1,
                                  program.Form3()->Edit1, program.Form3()->Edit2,
                                  program.Form3()->Edit3};
        // The focus chain also contains widgets that take no focus, such as labels, so this
        // demands that the five controls follow each other directly with nothing in between.
        for (size_t i = 1; i < std::size(order); ++i) {
            QCOMPARE(order[i - 1]->nextInFocusChain(), order[i]);
        }
        // At 500 ms per tick, the 10000 ms limits used for waiting in other tests leave room for
        // about twenty ticks, so a slow machine does not fail them.
        QCOMPARE(program.Form3()->Timer1->interval(), 500);
        QVERIFY(program.Form3()->Timer1->isActive());

        QVERIFY(ShowActive(program));
        QCOMPARE(QApplication::focusWidget(), program.Form3()->Button1);  // first in tab order
        // Checked while the button has the focus, because a focused auto-default button in a
        // QDialog becomes the default one, and Enter could then press it.
        QVERIFY(!program.Form3()->Button1->isDefault());
        program.Form3()->hide();
    }

    // Each row gives the edit number, the typed text and the text expected after leaving. Rows sit
    // on and just outside each bound: 10 to 100 for the count, 10000 to 100000000 for the size, 10
    // to 90 for the percentage.
    void leavingAnEditSelectsManualAndBoundsIt_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("count empty") << 1 << ""
                                     << "10";
        QTest::newRow("count 9") << 1 << "9"
                                 << "10";
        QTest::newRow("count 0") << 1 << "0"
                                 << "10";
        QTest::newRow("count -20") << 1 << "-20"
                                   << "10";
        QTest::newRow("count abc") << 1 << "abc"
                                   << "10";
        QTest::newRow("count 101") << 1 << "101"
                                   << "100";
        QTest::newRow("count 10") << 1 << "10"
                                  << "10";
        QTest::newRow("count 55") << 1 << "55"
                                  << "55";
        QTest::newRow("count 100") << 1 << "100"
                                   << "100";
        // Only the leading number is judged: 50 is in range, so the text stays as typed, trailing
        // letters included. The next row shows the same for leading spaces and a plus sign.
        QTest::newRow("count 50abc") << 1 << "50abc"
                                     << "50abc";
        QTest::newRow("count spaces and plus") << 1 << "  +42"
                                               << "  +42";
        // 4294967306 wraps to 10; 2147483648 wraps to a negative number.
        QTest::newRow("count wraps into range") << 1 << "4294967306"
                                                << "4294967306";
        QTest::newRow("count wraps negative") << 1 << "2147483648"
                                              << "10";
        QTest::newRow("size 9999") << 2 << "9999"
                                   << "10000";
        QTest::newRow("size 10000") << 2 << "10000"
                                    << "10000";
        QTest::newRow("size 100000000") << 2 << "100000000"
                                        << "100000000";
        QTest::newRow("size 100000001") << 2 << "100000001"
                                        << "100000000";
        QTest::newRow("percent 9") << 3 << "9"
                                   << "10";
        QTest::newRow("percent 10") << 3 << "10"
                                    << "10";
        QTest::newRow("percent 90") << 3 << "90"
                                    << "90";
        QTest::newRow("percent 91") << 3 << "91"
                                    << "90";
    }
    void leavingAnEditSelectsManualAndBoundsIt() {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        ProgramHarness program;
        program.Start();
        QVERIFY(ShowActive(program));
        QLineEdit* const target = EditNumber(program, edit);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        // Nothing below lets a tick in: the preset is still selected on leaving.
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 0);
        // A tick during the wait for activation may have filled the edit, and the typed characters
        // would then be added to that number.
        target->clear();
        QTest::keyClicks(target, typed);
        // Proves that the edit takes every character, letters and signs included, so that the
        // bounding on leaving is what changes the text, not a filter on input.
        QCOMPARE(target->text(), typed);
        QTest::keyClick(target, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != target);
        QCOMPARE(target->text(), left);
        // Manual is expected in every row, also where the text was already within bounds and
        // stayed as it was.
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 3);
    }

    void anotherWindowTakingTheFocusIsNotLeavingTheEdit() {
        ProgramHarness program;
        program.Start();
        program.Form3()->ComboBox1->setCurrentIndex(3);  // no tick may touch the texts
        QVERIFY(ShowActive(program));
        program.Form3()->Edit1->setFocus();
        program.Form3()->Edit1->setText("5");

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The out-of-range 5 must survive, since the edit is still the dialog's focus widget while
        // another window is active. Only the Tab below, which moves the focus inside the dialog,
        // raises it to 10.
        QCOMPARE(program.Form3()->Edit1->text(), QString("5"));

        QVERIFY(ShowActive(program));
        QCOMPARE(QApplication::focusWidget(), program.Form3()->Edit1);
        QTest::keyClick(program.Form3()->Edit1, Qt::Key_Tab);
        QCOMPARE(program.Form3()->Edit1->text(), QString("10"));
    }

    // Rows pair the text typed as key count with the number stored: "1000" is lowered to 100 when
    // the edit loses the focus, and only then does the click store it.
    void clickingCreateLeavesTheEditFirst_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("trailing characters kept, number read") << "50abc" << 50;
        QTest::newRow("raised before storing") << "5" << 10;
        QTest::newRow("lowered before storing") << "1000" << 100;
    }
    void clickingCreateLeavesTheEditFirst() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        ProgramHarness program;
        program.Start();
        AskAsTheKeyAction(program, [&](QDialog& form) {
            program.Form3()->Edit1->setFocus();
            program.Form3()->Edit1->selectAll();
            QTest::keyClicks(program.Form3()->Edit1, typed);
            program.Form3()->Edit2->setText("20000");
            program.Form3()->Edit3->setText("33");
            // The mouse press moves the focus out of Edit1, which bounds its text and selects
            // manual; the button's click follows on release. Storing first would keep 5 or 1000 in
            // the other two rows.
            QTest::mouseClick(program.Form3()->Button1, Qt::LeftButton);
            QVERIFY(!form.isVisible());
        });
        QCOMPARE(program.State().requestedKeyCount, stored);
        QCOMPARE(program.State().requestedKeyFileSize, 20000);
        QCOMPARE(program.State().requestedSetBitPercentage, 33);
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 3);
    }

    // A preset value is its low bound plus the draw modulo the number of values in its range. For
    // the simple scheme, 7 gives 10 + 7 % 6 = 11, 123456 gives 100000 + 123456 = 223456, and 81
    // gives 10 + 81 % 80 = 11. The different draws also fix the order: count, size, percentage.
    void presetTickDrawsThreeValuesInOrder_data() {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QList<uint>>("draws");
        QTest::addColumn<QStringList>("texts");
        // The largest value the generated sequence can yield, 2^31 - 1. In the maximal scheme it
        // gives 30 + top % 21 = 31, 5000000 + top % 15000000 = 7483647 and 10 + top % 80 = 57, so
        // a signed or narrower calculation that went wrong would show.
        const uint top = 2147483647u;
        QTest::newRow("simple") << 0 << QList<uint>{7, 123456, 81}
                                << QStringList{"11", "223456", "11"};
        QTest::newRow("simple, lowest")
            << 0 << QList<uint>{0, 0, 0} << QStringList{"10", "100000", "10"};
        QTest::newRow("simple, top draw")
            << 0 << QList<uint>{top, top, top} << QStringList{"11", "183647", "57"};
        QTest::newRow("improved, highest")
            << 1 << QList<uint>{5, 3999999, 79} << QStringList{"25", "4999999", "89"};
        QTest::newRow("improved, top draw")
            << 1 << QList<uint>{top, top, top} << QStringList{"21", "4483647", "57"};
        QTest::newRow("maximal, highest")
            << 2 << QList<uint>{20, 14999999, 0} << QStringList{"50", "19999999", "10"};
        QTest::newRow("maximal, top draw")
            << 2 << QList<uint>{top, top, top} << QStringList{"31", "7483647", "57"};
        QTest::newRow("manual draws nothing")
            << 3 << QList<uint>{} << QStringList{"typed", "by", "hand"};
    }
    void presetTickDrawsThreeValuesInOrder() {
        QFETCH(int, scheme);
        QFETCH(QList<uint>, draws);
        QFETCH(QStringList, texts);
        CountedDraws random;
        ProgramHarness program({}, random);
        program.Start();
        // Queued after Start() so that the next tick gets exactly these values; a draw made during
        // Start() would still raise count and fail the comparison below.
        random.queued.assign(draws.begin(), draws.end());
        // Recognisable non-numbers: a preset must replace all three, while the manual scheme must
        // leave them exactly as they are.
        program.Form3()->Edit1->setText("typed");
        program.Form3()->Edit2->setText("by");
        program.Form3()->Edit3->setText("hand");
        program.Form3()->ComboBox1->setCurrentIndex(scheme);
        // Calling the handler directly gives one tick at a known moment, without waiting for the
        // timer.
        program.Form3()->Timer1Timer(program.Form3()->Timer1);
        QCOMPARE(random.count, int(draws.size()));
        QCOMPARE(Texts(program), texts);
    }

    void timerFillsTheHiddenDialogFromCreation() {
        CountedDraws random;
        ProgramHarness program({}, random);
        program.Start();
        TickCounter ticks(program);
        QVERIFY(!program.Form3()->isVisible());
        // Empty text right after the start shows that the values come from the first tick and not
        // from creating the dialog.
        QVERIFY(program.Form3()->Edit1->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.n >= 2, 10000);
        QVERIFY(!program.Form3()->isVisible());
        // Three draws per tick, so two ticks make six. This holds only if no tick came before the
        // counter was connected and nothing else draws from the source.
        QCOMPARE(random.count, 3 * ticks.n);
        QVERIFY2(Within(program, kSimpleRanges), qPrintable(Texts(program).join(' ')));
    }

    void aNewPresetShowsFromTheNextTick() {
        CountedDraws random;
        ProgramHarness program({}, random);
        program.Start();
        TickCounter ticks(program);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.n >= 1, 10000);
        QVERIFY(Within(program, kSimpleRanges));
        const QStringList before = Texts(program);
        const int drawsBefore = random.count;

        // No handler on the selection: nothing changes until the timer ticks.
        QVERIFY(ShowActive(program));
        program.Form3()->ComboBox1->setFocus();
        // Two steps down go from scheme 0 through 1 to 2, using the keyboard as a user would;
        // neither step may draw or change a text.
        QTest::keyClick(program.Form3()->ComboBox1, Qt::Key_Down);
        QTest::keyClick(program.Form3()->ComboBox1, Qt::Key_Down);
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 2);
        QCOMPARE(Texts(program), before);
        QCOMPARE(random.count, drawsBefore);

        const int ticksBefore = ticks.n;
        QTRY_VERIFY_WITH_TIMEOUT(ticks.n > ticksBefore, 10000);
        // Since the simple and maximal count and size ranges are disjoint, passing here proves
        // that the tick drew new values for the new scheme.
        QVERIFY2(Within(program, kMaximalRanges), qPrintable(Texts(program).join(' ')));
    }

    // Leaving an edit selects manual even when nothing was typed, so the numbers from the last
    // preset tick stay and later ticks draw nothing.
    void passingThroughAnEditFreezesTheValues() {
        CountedDraws random;
        ProgramHarness program({}, random);
        program.Start();
        TickCounter ticks(program);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.n >= 1, 10000);
        QVERIFY(ShowActive(program));
        program.Form3()->Edit2->setFocus();
        QTest::keyClick(program.Form3()->Edit2, Qt::Key_Tab);  // nothing typed
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 3);
        const QStringList frozen = Texts(program);
        const int drawsFrozen = random.count;

        const int ticksBefore = ticks.n;
        // Two further ticks under a preset would have made six draws and replaced the texts, so an
        // unchanged count is real evidence of the freeze.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.n >= ticksBefore + 2, 10000);
        QCOMPARE(Texts(program), frozen);
        QCOMPARE(random.count, drawsFrozen);
    }

    void createStoresWhatThePresetShows() {
        ProgramHarness program;
        program.Start();
        TickCounter ticks(program);
        QStringList shown;
        AskAsTheKeyAction(program, [&](QDialog&) {
            QTRY_VERIFY_WITH_TIMEOUT(ticks.n >= 1, 10000);
            // With the focus already on the button, the click leaves no edit, so the scheme stays
            // at 0 and the texts are stored as the tick wrote them.
            QCOMPARE(QApplication::focusWidget(), program.Form3()->Button1);
            shown = Texts(program);
            QTest::mouseClick(program.Form3()->Button1, Qt::LeftButton);
        });
        // If the script stopped early, shown is empty; this check ends the test before the
        // indexing below would run past the list.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 0);
        QCOMPARE(QString::number(program.State().requestedKeyCount), shown[0]);
        QCOMPARE(QString::number(program.State().requestedKeyFileSize), shown[1]);
        QCOMPARE(QString::number(program.State().requestedSetBitPercentage), shown[2]);
    }

    void closeBoxWritesNothingAndTheDialogIsNotReset() {
        ProgramHarness program;
        program.Start();
        // Both values differ from the texts entered below (30000 and 44), so any write by the
        // dialog would be visible.
        program.State().requestedKeyFileSize = 777;
        program.State().requestedSetBitPercentage = 33;
        AskAsTheKeyAction(program, [&](QDialog& form) {
            program.Form3()->Edit1->setFocus();
            program.Form3()->Edit1->selectAll();
            QTest::keyClicks(program.Form3()->Edit1, "42");
            // Leaving Edit1 selects manual, which keeps ticks from overwriting the texts set next.
            program.Form3()->ComboBox1->setFocus();
            program.Form3()->Edit2->setText("30000");
            program.Form3()->Edit3->setText("44");
            // Enter and Escape in an edit neither create nor close.
            program.Form3()->Edit3->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(program.Form3()->Edit3, key);
                QVERIFY(form.isVisible());
            }
            form.close();
            QVERIFY(!form.isVisible());
        });
        QCOMPARE(program.State().requestedKeyCount, 0);
        QCOMPARE(program.State().requestedKeyFileSize, 777);
        QCOMPARE(program.State().requestedSetBitPercentage, 33);

        // Opens the same dialog object again: scheme and texts must be those left at closing,
        // although none of them reached the state.
        AskAsTheKeyAction(program, [&](QDialog& form) {
            QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 3);
            QCOMPARE(Texts(program), (QStringList{"42", "30000", "44"}));
            form.close();
        });
        QCOMPARE(program.State().requestedKeyCount, 0);
    }
};

// Creates the QApplication that widgets need and runs each private slot as a test, once per row
// where a matching _data slot exists. The moc include after it is needed because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(KeyFileDialogTest)
#include "test_key_file_dialog.moc"
