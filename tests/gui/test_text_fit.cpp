#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "ProgramHarness.hpp"
#include "app/Unit1.hpp"
#include "platform/ui/Fonts.hpp"

namespace {

// Every control under the main window (the dialogs are its children) whose
// text does not show whole, by class and text.
QStringList CutTexts(ProgramHarness& program) {
    QStringList cut;
    QList<QWidget*> widgets = program.Form1()->findChildren<QWidget*>();
    widgets.prepend(program.Form1());
    for (const QWidget* widget : widgets) {
        if (!platform::TextFits(*widget)) {
            cut << QString::fromLatin1(widget->metaObject()->className()) + ": " +
                       widget->property("text").toString();
        }
    }
    return cut;
}

int TextControls(ProgramHarness& program) {
    int count = 0;
    for (const QWidget* widget : program.Form1()->findChildren<QWidget*>()) {
        const QString text = widget->property("text").toString();
        count += (qobject_cast<const QLabel*>(widget) != nullptr ||
                  qobject_cast<const QAbstractButton*>(widget) != nullptr) &&
                 !text.isEmpty();
    }
    return count;
}

}  // namespace

// The forms are laid out by pixel for Tahoma. In a face that is wider every
// text must still show whole; in Tahoma nothing may change. The face without
// Tahoma comes first: this process has not registered fonts-wine's copy yet,
// so fontconfig gives its default sans face.
class TextFitTest : public QObject {
    Q_OBJECT
private slots:
    // One long text in the default face at the forms' size, in controls of
    // each kind: roomy, narrow enough that a smaller size helps, hopeless.
    void theRuleSeesCutTexts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("besideAnEdit");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("fitsWhenFitted");
        QTest::newRow("label, room to spare") << "label" << 400 << false << true << true;
        QTest::newRow("label, narrow") << "label" << 125 << false << false << true;
        QTest::newRow("label, hopeless") << "label" << 30 << false << false << false;
        QTest::newRow("label, wide but under an edit") << "label" << 400 << true << false << true;
        QTest::newRow("check box, room") << "check" << 400 << false << true << true;
        QTest::newRow("check box, narrow") << "check" << 140 << false << false << true;
        QTest::newRow("push button, room") << "push" << 400 << false << true << true;
        QTest::newRow("push button, narrow") << "push" << 135 << false << false << true;
        QTest::newRow("picture button, room") << "tool" << 400 << false << true << true;
        QTest::newRow("picture button, narrow") << "tool" << 125 << false << false << true;
    }
    void theRuleSeesCutTexts() {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(bool, besideAnEdit);
        QFETCH(bool, fits);
        QFETCH(bool, fitsWhenFitted);

        QWidget window;
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(11);
        window.setFont(font);
        const QString text = QStringLiteral("Размер ключевого файла");
        QWidget* control = nullptr;
        if (kind == "label") {
            control = new QLabel(text, &window);
        } else if (kind == "check") {
            control = new QCheckBox(text, &window);
        } else if (kind == "push") {
            control = new QPushButton(text, &window);
        } else {
            auto* tool = new QToolButton(&window);
            tool->setText(text);
            tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            control = tool;
        }
        control->setGeometry(0, 0, width, 25);
        if (besideAnEdit) {
            (new QLineEdit(&window))->setGeometry(125, 0, 97, 21);
        }
        QCOMPARE(platform::TextFits(*control), fits);
        platform::FitTexts(window);
        QCOMPARE(platform::TextFits(*control), fitsWhenFitted);
        // Smaller only where the text did not fit, and never below 8 pixels.
        QCOMPARE(control->font().pixelSize() < 11, !fits);
        QVERIFY(control->font().pixelSize() >= 8);
    }

    void withoutTahomaEveryTextShowsWhole() {
        if (QFontInfo(QFont(QStringLiteral("Tahoma"))).exactMatch()) {
            QSKIP("this machine's fontconfig has a Tahoma of its own");
        }
        ProgramHarness program;
        program.Start();
        QVERIFY(TextControls(program) >= 10);
        QCOMPARE(CutTexts(program), QStringList{});
        // A label shrunk to fit no longer lies over a control beside it.
        for (const QLabel* label : program.Form1()->findChildren<QLabel*>()) {
            for (const QWidget* sibling :
                 label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (sibling != label && sibling->focusPolicy() != Qt::NoFocus &&
                    !sibling->isWindow()) {
                    QVERIFY2(!label->geometry().intersects(sibling->geometry()),
                             qPrintable(label->text()));
                }
            }
        }
    }

    void withTahomaNothingChanges() {
        platform::RegisterWindowsFonts();
        if (!QFontInfo(QFont(QStringLiteral("Tahoma"))).exactMatch()) {
            QSKIP("fonts-wine is not installed");
        }
        ProgramHarness program;
        program.Start();
        QCOMPARE(CutTexts(program), QStringList{});
        for (const QWidget* widget : program.Form1()->findChildren<QWidget*>()) {
            if (qobject_cast<const QLabel*>(widget) != nullptr ||
                qobject_cast<const QAbstractButton*>(widget) != nullptr) {
                QVERIFY2(widget->font().pixelSize() == 11, widget->metaObject()->className());
            }
        }
    }
};

QTEST_MAIN(TextFitTest)
#include "test_text_fit.moc"
