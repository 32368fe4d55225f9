#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include "Keyboard.hpp"
#include "ProgramHarness.hpp"
#include "app/Unit1.hpp"
#include "base/Secret.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "state/AppState.hpp"

// A whole create, load, encrypt and decrypt cycle through the real buttons,
// the real pass-phrase and creation dialogs and the real files; only the file
// choosers and the sound are scripted.
namespace {

// Types text the way a keyboard does, one character per key event, so
// Cyrillic arrives as it would from a Russian layout.
void Type(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void EnterPassPhrase(ProgramHarness& program, QDialog&) {
    Type(program.Form2()->Edit1, QStringLiteral("Пароль"));
    Type(program.Form2()->Edit3, QStringLiteral(" с пробелами "));
    Type(program.Form2()->Edit6, QStringLiteral("Six"));
    QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
}

// The new phrase typed again into the cleared dialog, which asks for it.
void RepeatPassPhrase(ProgramHarness& program, QDialog& form) {
    QCOMPARE(form.windowTitle(), QStringLiteral("Повтор парольной фразы"));
    QCOMPARE(program.Form2()->Label1->text(), QStringLiteral("Повторите парольную фразу"));
    for (QLineEdit* edit :
         {program.Form2()->Edit1, program.Form2()->Edit2, program.Form2()->Edit3,
          program.Form2()->Edit4, program.Form2()->Edit5, program.Form2()->Edit6}) {
        QVERIFY(edit->text().isEmpty());
    }
    EnterPassPhrase(program, form);
}

void CreateByHand(ProgramHarness& program, QDialog&) {
    program.Form3()->ComboBox1->setCurrentIndex(3);  // "Ручная"
    for (auto [edit, text] :
         {std::pair{program.Form3()->Edit1, "12"}, std::pair{program.Form3()->Edit2, "20000"},
          std::pair{program.Form3()->Edit3, "45"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    QTest::mouseClick(program.Form3()->Button1, Qt::LeftButton);
}

// The same cycle with the keyboard alone: the keys a user presses go to
// whatever has the focus, and the focus must be on the right control every
// time a form opens or closes. The file choosers stay scripted.
void TypePassPhraseByKeyboard(ProgramHarness& program, QDialog& form) {
    using keyboard::AwaitKeyboard;
    using keyboard::Press;
    AwaitKeyboard(form);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Edit1);
    keyboard::Type(QStringLiteral("Пароль"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Edit1);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    keyboard::Type(QStringLiteral(" с пробелами "));
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_Tab);
    }
    keyboard::Type(QStringLiteral("Six"));
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->CheckBox1);
    Press(Qt::Key_Space);  // "Показать текст"
    QCOMPARE(program.Form2()->Edit1->echoMode(), QLineEdit::Normal);
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Button1);
    Press(Qt::Key_Return);
}

void CreateByKeyboard(ProgramHarness& program, QDialog& form) {
    using keyboard::AwaitKeyboard;
    using keyboard::Press;
    AwaitKeyboard(form);
    QCOMPARE(QApplication::focusWidget(), program.Form3()->Button1);  // first in tab order
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.Form3()->ComboBox1);
    Press(Qt::Key_End);  // the last scheme, "Ручная"
    QCOMPARE(program.Form3()->ComboBox1->currentIndex(), 3);
    for (const char* value : {"12", "20000", "45"}) {
        Press(Qt::Key_Tab);  // Tab selects what the edit holds; typing replaces it
        keyboard::Type(QString::fromLatin1(value));
    }
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.Form3()->Button1);
    Press(Qt::Key_Space);
}

// The repeat, by keyboard: the dialog opens cleared on part 1, "Показать
// текст" as it was left.
void RepeatPassPhraseByKeyboard(ProgramHarness& program, QDialog& form) {
    using keyboard::AwaitKeyboard;
    using keyboard::Press;
    AwaitKeyboard(form);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Edit1);
    QVERIFY(program.Form2()->Edit1->text().isEmpty());
    QCOMPARE(program.Form2()->Edit1->echoMode(), QLineEdit::Normal);
    keyboard::Type(QStringLiteral("Пароль"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    keyboard::Type(QStringLiteral(" с пробелами "));
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_Tab);
    }
    keyboard::Type(QStringLiteral("Six"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Button1);
    Press(Qt::Key_Return);
}

// Opened again, the pass-phrase dialog starts at the first part and still
// holds the phrase: Tab to "OK" and Enter load the key.
void ConfirmByKeyboard(ProgramHarness& program, QDialog& form) {
    using keyboard::AwaitKeyboard;
    using keyboard::Press;
    AwaitKeyboard(form);
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Edit1);
    QCOMPARE(program.Form2()->Edit1->text(), QStringLiteral("Пароль"));
    for (int i = 0; i < 7; ++i) {
        Press(Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), program.Form2()->Button1);
    Press(Qt::Key_Enter, Qt::KeypadModifier);
}

// One of the scripts above, acting on the forms of `program`.
ScriptedForms::Script On(ProgramHarness& program, void (*script)(ProgramHarness&, QDialog&)) {
    return [&program, script](QDialog& form) { script(program, form); };
}

// The message an action ended with; its informative text, if any, follows it.
QString LastMessage(const QStringList& log) {
    const QStringList messages = log.filter(QRegularExpression("^message "));
    return messages.isEmpty() ? QString() : messages.last();
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void createLoadEncryptDecrypt() {
        ProgramHarness program;
        program.Start();
        program.Form1()->show();
        QVERIFY(QTest::qWaitForWindowExposed(program.Form1()));

        program.ui.forms.scripts = {On(program, EnterPassPhrase), On(program, RepeatPassPhrase),
                                    On(program, CreateByHand)};
        QTest::mouseClick(program.Form1()->BitBtn1, Qt::LeftButton);
        QCOMPARE(LastMessage(program.ui.log), QString("message Ключевой файл успешно создан!"));
        QCOMPARE(QFileInfo(program.Path("OrloBrimvault.key")).size(), 20000);

        // The dialog kept its texts: OK alone loads the key.
        program.ui.forms.scripts = {[&](QDialog&) {
            QCOMPARE(program.Form2()->Edit1->text(), QStringLiteral("Пароль"));
            QTest::mouseClick(program.Form2()->Button1, Qt::LeftButton);
        }};
        QTest::mouseClick(program.Form1()->BitBtn1, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Ключевой файл загружен!"));
        QCOMPARE(program.State().passPhraseParts[0],
                 SecretBytes("\xCF\xE0\xF0\xEE\xEB\xFC"));  // cp1251
        QCOMPARE(program.State().keyObject->keyCount, 12u);

        const QByteArray plain = "Пусть этот текст вернётся байт в байт.\n";
        QFile file(program.Path("note.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plain);
        file.close();
        program.ui.dialogs.openAnswers = {program.Path("note.txt")};
        program.ui.dialogs.saveAnswers = {program.Path("note.bin")};
        QTest::mouseClick(program.Form1()->BitBtn3, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Файл зашифрован"));
        QVERIFY(Read(program.Path("note.bin")) != plain);

        QFile::remove(program.Path("note.txt"));
        program.ui.dialogs.openAnswers = {program.Path("note.bin")};
        program.ui.dialogs.saveAnswers = {program.Path("note.txt")};
        QTest::mouseClick(program.Form1()->BitBtn4, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Файл успешно дешифрован"));
        QCOMPARE(Read(program.Path("note.txt")), plain);
    }

    void keyboardOnlyCreateLoadEncryptDecrypt() {
        using keyboard::Press;
        ProgramHarness program;
        program.Start();
        program.Form1()->show();
        keyboard::AwaitKeyboard(*program.Form1());
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn1);

        program.ui.forms.scripts = {On(program, TypePassPhraseByKeyboard),
                                    On(program, RepeatPassPhraseByKeyboard),
                                    On(program, CreateByKeyboard)};
        Press(Qt::Key_Space);
        QCOMPARE(LastMessage(program.ui.log), QString("message Ключевой файл успешно создан!"));
        QVERIFY(program.ui.forms.scripts.empty());
        QCOMPARE(QFileInfo(program.Path("OrloBrimvault.key")).size(), 20000);
        // Both dialogs closed: the keyboard is back on the button that opened them.
        keyboard::AwaitKeyboard(*program.Form1());
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn1);

        program.ui.forms.scripts = {On(program, ConfirmByKeyboard)};
        Press(Qt::Key_Return);
        QCOMPARE(program.ui.log.last(), QString("message Ключевой файл загружен!"));
        QCOMPARE(program.State().passPhraseParts[2],
                 SecretBytes(" \xF1 \xEF\xF0\xEE\xE1\xE5\xEB\xE0\xEC\xE8 "));
        QCOMPARE(program.State().passPhraseParts[5], SecretBytes("Six"));
        QCOMPARE(program.State().keyObject->keyCount, 12u);
        keyboard::AwaitKeyboard(*program.Form1());

        const QByteArray plain = "Клавиатура, и только она.\n";
        QFile file(program.Path("note.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plain);
        file.close();
        program.ui.dialogs.openAnswers = {program.Path("note.txt")};
        program.ui.dialogs.saveAnswers = {program.Path("note.bin")};
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn3);
        Press(Qt::Key_Space);
        QCOMPARE(program.ui.log.last(), QString("message Файл зашифрован"));
        QVERIFY(Read(program.Path("note.bin")) != plain);

        QFile::remove(program.Path("note.txt"));
        program.ui.dialogs.openAnswers = {program.Path("note.bin")};
        program.ui.dialogs.saveAnswers = {program.Path("note.txt")};
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn4);
        Press(Qt::Key_Return);
        QCOMPARE(program.ui.log.last(), QString("message Файл успешно дешифрован"));
        QCOMPARE(Read(program.Path("note.txt")), plain);
    }
};

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
