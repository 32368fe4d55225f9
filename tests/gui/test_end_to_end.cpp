#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "ProgramHarness.hpp"
#include "app/AppState.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"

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

void EnterPassPhrase(QDialog&) {
    Type(Form2->Edit1, QStringLiteral("Пароль"));
    Type(Form2->Edit3, QStringLiteral(" с пробелами "));
    Type(Form2->Edit6, QStringLiteral("Six"));
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
}

void CreateByHand(QDialog&) {
    Form3->ComboBox1->setCurrentIndex(3);  // "Ручная"
    for (auto [edit, text] : {std::pair{Form3->Edit1, "12"}, std::pair{Form3->Edit2, "20000"},
                              std::pair{Form3->Edit3, "45"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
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
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));

        program.ui.formScripts = {EnterPassPhrase, CreateByHand};
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Ключевой файл успешно создан!"));
        QCOMPARE(QFileInfo(program.Path("OrloBrimvault.key")).size(), 20000);

        // The dialog kept its texts: OK alone loads the key.
        program.ui.formScripts = {[](QDialog&) {
            QCOMPARE(Form2->Edit1->text(), QStringLiteral("Пароль"));
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
        }};
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Ключевой файл загружен!"));
        QCOMPARE(State().passPhraseParts[0], Text("\xCF\xE0\xF0\xEE\xEB\xFC"));  // cp1251
        QCOMPARE(State().keyObject->keyCount, 12u);

        const QByteArray plain = "Пусть этот текст вернётся байт в байт.\n";
        QFile file(program.Path("note.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plain);
        file.close();
        program.ui.openAnswers = {program.Path("note.txt")};
        program.ui.saveAnswers = {program.Path("note.bin")};
        QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Файл зашифрован"));
        QVERIFY(Read(program.Path("note.bin")) != plain);

        QFile::remove(program.Path("note.txt"));
        program.ui.openAnswers = {program.Path("note.bin")};
        program.ui.saveAnswers = {program.Path("note.txt")};
        QTest::mouseClick(Form1->BitBtn4, Qt::LeftButton);
        QCOMPARE(program.ui.log.last(), QString("message Файл успешно дешифрован"));
        QCOMPARE(Read(program.Path("note.txt")), plain);
    }
};

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
