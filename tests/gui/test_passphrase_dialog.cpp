/*
 * Checks the passphrase dialog from keystroke to stored bytes: the conversion to code page 1251,
 * the layout, the six masked edits and the two ways out. Most dialog tests go through
 * AskAsTheKeyAction(), which queues a script, clears the confirmed flag in the shared state, shows
 * the form modally and returns the flag. The script plays the user with Type() and Press(), which
 * act on whatever has the keyboard focus, so the form must be active first. "OK" writes the six
 * texts to passPhraseParts and sets the flag; closing the form does neither. The texts themselves
 * stay in the edits between showings.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>
#include <array>

#include "ProgramHarness.hpp"
#include "app/Unit1.hpp"
#include "base/Secret.hpp"
#include "dialogs/Unit2.hpp"
#include "platform/ui/CodePage1251.hpp"
#include "platform/ui/Fonts.hpp"
#include "state/AppState.hpp"

namespace {

// Turns secret bytes into a type QCOMPARE can compare and print. The length is passed along, so
// the bytes are not cut at a zero.
QByteArray BytesOf(const SecretBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The edits in tab order, which is also the order of passPhraseParts: index 0 is Edit1. The form
// owns them, so the pointers are good only while the harness lives.
std::array<QLineEdit*, 6> Edits(ProgramHarness& program) {
    return {program.Form2()->Edit1, program.Form2()->Edit2, program.Form2()->Edit3,
            program.Form2()->Edit4, program.Form2()->Edit5, program.Form2()->Edit6};
}

// Types `text` into whatever has the keyboard focus, one key event per
// character carrying that character, as a keyboard layout would deliver it.
void Type(const QString& text) {
    // The focus is looked up again for each character, so text follows the focus if a key moves
    // it. The loop steps by UTF-16 unit, which makes one key event per character for the texts
    // typed here.
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        // Space gets its real key code; the other characters travel only as the event's text,
        // which is what a line edit inserts.
        const Qt::Key key = c == QChar(' ') ? Qt::Key_Space : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, focus, key, QString(c), Qt::NoModifier);
    }
}

// For keys that act rather than write, such as Tab, Return or Escape. They go to the focused
// widget, just as from a real keyboard.
void Press(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, key);
}

// The Key action's way of asking: clear the flag, show modally, read the flag.
bool AskAsTheKeyAction(ProgramHarness& program, ScriptedForms::Script script) {
    // The form is activated before the script runs, because an application without an active
    // window has no focus widget and Type() and Press() would fail.
    program.ui.forms.scripts.push_back([script](QDialog& form) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        script(form);
    });
    // Closing the form leaves the flag alone, so a true left from an earlier "OK" would otherwise
    // be returned as a confirmation.
    program.State().passPhraseConfirmed = false;
    program.ui.forms.ShowModal(*program.Form2());
    return program.State().passPhraseConfirmed;
}

}  // namespace

class PassPhraseDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests. The fonts have to be there before a form is built, or the
    // checks of family and text widths would measure a substitute.
    void initTestCase() { platform::RegisterWindowsFonts(); }

    // Rows for codePage1251(): a text and the exact bytes expected for it. The column names and
    // types must match the QFETCH lines there.
    void codePage1251_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ascii, case and spaces kept")
            << "  Pass Word 12~ " << QByteArray("  Pass Word 12~ ");
        QTest::newRow("cyrillic") << "АБВЯ абвя" << QByteArray("\xC0\xC1\xC2\xDF \xE0\xE1\xE2\xFF");
        QTest::newRow("yo") << "Ёё" << QByteArray("\xA8\xB8");
        QTest::newRow("numero and euro") << "№€" << QByteArray("\xB9\x88");
        // Characters the code page lacks stay as their UTF-8 bytes, in place,
        // behind 0x98.
        QTest::newRow("a umlaut") << "aäб" << QByteArray("a\x98\xC3\xA4\xE1");
        // One mark, then the character's three UTF-8 bytes, and the plain "y" goes on unmarked:
        // six bytes in all.
        QTest::newRow("cjk") << "x中y" << QByteArray("x\x98\xE4\xB8\xADy");
        // The emoji takes two UTF-16 units but gets one mark and a single four-byte sequence, so a
        // conversion that went unit by unit would fail here. The second 0x98 in the row is not a
        // mark but the third byte of the emoji itself.
        QTest::newRow("emoji") << QString::fromUtf8("Я\xF0\x9F\x98\x80!")
                               << QByteArray("\xDF\x98\xF0\x9F\x98\x80!");
        // The same bytes without the mark are another text: "Г¤" in the code page.
        QTest::newRow("not the umlaut") << "Г¤" << QByteArray("\xC3\xA4");
        // A mark is set anew after a character the code page has: 98 C3 A4, then C6 for "Ж", then
        // 98 C3 A4 again.
        QTest::newRow("lacking at both ends")
            << "äЖä" << QByteArray("\x98\xC3\xA4\xC6\x98\xC3\xA4");
    }
    void codePage1251() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(BytesOf(platform::ToCodePage1251(text)), bytes);
    }

    void windowAndControlsAsLaidOut() {
        ProgramHarness program;
        program.Start();
        QCOMPARE(program.Form2()->parentWidget(), static_cast<QWidget*>(program.Form1()));
        QCOMPARE(program.Form2()->windowTitle(), QString("Парольная фраза"));
        QCOMPARE(program.Form2()->size(), QSize(241, 259));
        QCOMPARE(program.Form2()->minimumSize(), program.Form2()->maximumSize());
        QVERIFY(!(program.Form2()->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(program.Form2()->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(program.Form2()->font().family(), QString("Tahoma"));
        QCOMPARE(program.Form2()->font().pixelSize(), 11);

        QCOMPARE(program.Form2()->Label1->geometry(), QRect(8, 8, 223, 13));
        QCOMPARE(program.Form2()->Label1->text(),
                 QString("Введите парольную фразу (регистр важен)"));
        const auto edits = Edits(program);
        for (int i = 0; i < 6; ++i) {
            // Rows are 27 apart and 21 high. The last starts at 38 + 27 * 5 = 173 and ends at 194,
            // just above the check box at 200.
            QCOMPARE(edits[i]->geometry(), QRect(40, 38 + 27 * i, 169, 21));
            QVERIFY(edits[i]->text().isEmpty());
            QCOMPARE(edits[i]->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(program.Form2()->CheckBox1->geometry(), QRect(72, 200, 97, 17));
        QCOMPARE(program.Form2()->CheckBox1->text(), QString("Показать текст"));
        QVERIFY(!program.Form2()->CheckBox1->isChecked());
        QCOMPARE(program.Form2()->Button1->geometry(), QRect(80, 223, 75, 25));
        QCOMPARE(program.Form2()->Button1->text(), QString("OK"));
        // In the program's own font the texts fit their places.
        QVERIFY(program.Form2()->Label1->sizeHint().width() <= 223);
        // Asks the style for the room it leaves the caption beside the indicator. That room must
        // end within the box's width of 97 and be at least as wide as the caption, or the text
        // would be cut.
        QStyleOptionButton box;
        box.initFrom(program.Form2()->CheckBox1);
        const QRect boxText = program.Form2()->CheckBox1->style()->subElementRect(
            QStyle::SE_CheckBoxContents, &box, program.Form2()->CheckBox1);
        QVERIFY(boxText.right() < 97);
        QVERIFY(boxText.width() >= program.Form2()->CheckBox1->fontMetrics().horizontalAdvance(
                                       program.Form2()->CheckBox1->text()));

        // Neighbours are compared directly, so another widget slipped in between two of these
        // would fail the test too.
        const QWidget* order[] = {edits[0],
                                  edits[1],
                                  edits[2],
                                  edits[3],
                                  edits[4],
                                  edits[5],
                                  program.Form2()->CheckBox1,
                                  program.Form2()->Button1};
        for (size_t i = 1; i < std::size(order); ++i) {
            QCOMPARE(order[i - 1]->nextInFocusChain(), order[i]);
        }
        QCOMPARE(program.Form2()->Label1->focusPolicy(), Qt::NoFocus);

        // Shown, still no default button: QDialog would otherwise promote one.
        program.Form2()->show();
        QVERIFY(!program.Form2()->Button1->isDefault());
        // An auto-default button would become the default again as the focus moves, and Enter in
        // an edit would then press "OK".
        QVERIFY(!program.Form2()->Button1->autoDefault());
        program.Form2()->hide();
    }

    void okCopiesTheSixTypedTextsAsCodePageBytes() {
        ProgramHarness program;
        program.Start();
        const QString typed[6] = {"Пароль", " с пробелами ", "MiXeD case", "", "Ёлка №5", "aä"};
        // The last byte of the fifth text is written \x35 because a plain 5 after \xB9 would be
        // read as part of the same escape. The sixth shows a character outside the code page
        // passing through the dialog with its mark.
        const QByteArray parts[6] = {
            "\xCF\xE0\xF0\xEE\xEB\xFC",
            " \xF1 \xEF\xF0\xEE\xE1\xE5\xEB\xE0\xEC\xE8 ",
            "MiXeD case",
            "",
            "\xA8\xEB\xEA\xE0 \xB9\x35",
            "a\x98\xC3\xA4",
        };
        const bool confirmed = AskAsTheKeyAction(program, [&](QDialog& form) {
            // The form opens with the first edit focused, so the user can type at once.
            QCOMPARE(QApplication::focusWidget(), program.Form2()->Edit1);
            for (const QString& text : typed) {
                Type(text);
                // Tab is pressed after the empty fourth text as well, so six texts take six Tabs
                // and the last one lands on the check box.
                Press(Qt::Key_Tab);
            }
            QCOMPARE(QApplication::focusWidget(), program.Form2()->CheckBox1);
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
            QVERIFY(!form.isVisible());
        });
        QVERIFY(confirmed);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(BytesOf(program.State().passPhraseParts[i]), parts[i]);
        }
        // The texts stay for the next showing.
        QCOMPARE(program.Form2()->Edit2->text(), typed[1]);
    }

    void okWithAllEditsEmptyConfirmsEmptyParts() {
        ProgramHarness program;
        program.Start();
        // Old contents make the difference visible between a part overwritten with nothing and a
        // part that was skipped.
        for (SecretBytes& part : program.State().passPhraseParts) {
            part = SecretBytes("old");
        }
        QVERIFY(AskAsTheKeyAction(program, [&](QDialog&) {
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
        }));
        for (const SecretBytes& part : program.State().passPhraseParts) {
            QVERIFY(part.empty());
        }
    }

    void closeBoxWritesNothingAndTheTextsStay() {
        ProgramHarness program;
        program.Start();
        QVERIFY(AskAsTheKeyAction(program, [&](QDialog&) {
            Type("first");
            // Switched on here so that the second showing can prove the setting outlives the
            // form's closing.
            QTest::mouseClick(program.Form2()->CheckBox1, Qt::LeftButton);
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
        }));
        const auto before = program.State().passPhraseParts;

        const bool confirmed = AskAsTheKeyAction(program, [&](QDialog& form) {
            // The previous text and the check box are as they were left.
            QCOMPARE(program.Form2()->Edit1->text(), QString("first"));
            QVERIFY(program.Form2()->CheckBox1->isChecked());
            QCOMPARE(program.Form2()->Edit1->echoMode(), QLineEdit::Normal);
            // Typing goes to another edit, so "first" in Edit1 stays as confirmed and the new text
            // can be followed by itself: kept in the edit, absent from the parts.
            program.Form2()->Edit3->setFocus();
            Type("typed, then closed");
            form.close();
            QVERIFY(!form.isVisible());
        });
        QVERIFY(!confirmed);
        QCOMPARE(program.State().passPhraseParts, before);
        QCOMPARE(program.Form2()->Edit3->text(), QString("typed, then closed"));
    }

    // The texts stay between showings: a hidden one is selected whenever
    // its field gets the focus, by a click too, so typing replaces it rather
    // than adding to what cannot be seen. A shown text is left as clicked.
    void aHiddenTextIsSelectedOnFocusSoTypingReplacesIt() {
        ProgramHarness program;
        program.Start();
        QVERIFY(AskAsTheKeyAction(program, [&](QDialog&) {
            program.Form2()->Edit1->setFocus();
            Type("secret");
            program.Form2()->Edit2->setFocus();
            Type("more");
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
        }));
        QVERIFY(AskAsTheKeyAction(program, [&](QDialog&) {
            // A click normally just places the cursor. Here it must select the whole hidden text,
            // so "again" replaces "more" instead of being added to it.
            QTest::mouseClick(program.Form2()->Edit2, Qt::LeftButton);
            QCOMPARE(program.Form2()->Edit2->selectedText(), QString("more"));
            Type("again");
            QCOMPARE(program.Form2()->Edit2->text(), QString("again"));
            // Focus set by the program rather than by mouse or Tab selects the text too.
            program.Form2()->Edit1->setFocus(Qt::OtherFocusReason);
            QCOMPARE(program.Form2()->Edit1->selectedText(), QString("secret"));

            // Keys typed before the window's activation reaches the field
            // stay: the activation selects nothing.
            Type("n");
            // "n" has just replaced the selected "secret". If this event selected the text again,
            // "ew" would replace the "n" and the edit would hold "ew" instead of "new".
            QFocusEvent activated(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(program.Form2()->Edit1, &activated);
            Type("ew");
            QCOMPARE(program.Form2()->Edit1->text(), QString("new"));

            QTest::mouseClick(program.Form2()->CheckBox1, Qt::LeftButton);
            // With the texts shown, the same click must leave the selection empty, so the user can
            // correct a single character.
            QTest::mouseClick(program.Form2()->Edit2, Qt::LeftButton);
            QVERIFY(!program.Form2()->Edit2->hasSelectedText());
            QTest::mouseClick(program.Form2()->CheckBox1, Qt::LeftButton);
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
        }));
        QCOMPARE(BytesOf(program.State().passPhraseParts[1]), QByteArray("again"));
    }

    void checkBoxShowsAndMasksAllSixTogether() {
        ProgramHarness program;
        program.Start();
        AskAsTheKeyAction(program, [&](QDialog& form) {
            const auto edits = Edits(program);
            for (QLineEdit* edit : edits) {
                edit->setFocus();
                Type("ab c");
            }
            // Compares what is painted, not the stored text: text() would return "ab c" in both
            // states.
            const auto shown = [&](const QString& expected) {
                for (QLineEdit* edit : edits) {
                    QCOMPARE(edit->displayText(), expected);
                }
            };
            shown("****");  // an asterisk per character, whatever the style
            QTest::mouseClick(program.Form2()->CheckBox1, Qt::LeftButton);
            shown("ab c");
            // Space goes to the focused widget, so without this the key would not reach the check
            // box.
            program.Form2()->CheckBox1->setFocus();
            Press(Qt::Key_Space);
            QVERIFY(!program.Form2()->CheckBox1->isChecked());
            shown("****");
            Press(Qt::Key_Space);
            shown("ab c");
            QVERIFY(form.isVisible());
            form.close();
        });
    }

    // Here exec() runs its own event loop instead of a queued script, to show that both ways out
    // really end it. The zero timers must be set beforehand, since exec() does not return until
    // the form closes; they fire once its loop is running.
    void aRealModalLoopEndsOnOkAndOnTheCloseBox() {
        ProgramHarness program;
        program.Start();
        program.State().passPhraseConfirmed = false;
        QTimer::singleShot(0, program.Form2(),
                           [&] { QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton); });
        program.Form2()->exec();
        QVERIFY(program.State().passPhraseConfirmed);
        QVERIFY(!program.Form2()->isVisible());

        // The first half left the flag true, so it is cleared again for the close to be told from
        // a confirmation.
        program.State().passPhraseConfirmed = false;
        QTimer::singleShot(0, program.Form2(), [&] { program.Form2()->close(); });
        program.Form2()->exec();
        QVERIFY(!program.State().passPhraseConfirmed);
    }

    // A QDialog by default closes on Escape, and Enter presses its default button. In this form a
    // stray key in an edit must do neither, so a half-typed phrase is not taken or lost.
    void enterAndEscapeInAnEditNeitherConfirmNorClose() {
        ProgramHarness program;
        program.Start();
        const bool confirmed = AskAsTheKeyAction(program, [&](QDialog& form) {
            Type("x");
            // Return and the keypad's Enter are different key codes, so both are tried.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                Press(key);
                QVERIFY(form.isVisible());
                QVERIFY(!program.State().passPhraseConfirmed);
            }
            form.close();
        });
        QVERIFY(!confirmed);

        // Enter on the focused "OK" presses it.
        QVERIFY(AskAsTheKeyAction(program, [&](QDialog& form) {
            program.Form2()->Button1->setFocus();
            Press(Qt::Key_Return);
            QVERIFY(!form.isVisible());
        }));
        // The "x" typed before the close was kept in its edit and is what this later "OK" stores.
        // It also shows that the three keys added nothing to the text.
        QCOMPARE(BytesOf(program.State().passPhraseParts[0]), QByteArray("x"));
    }
};

// Makes the QApplication and runs the private slots as tests; codePage1251_data() is not a test
// itself but is called for its rows.
QTEST_MAIN(PassPhraseDialogTest)
#include "test_passphrase_dialog.moc"
