#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <vector>

#include "ActionDriver.hpp"
#include "Keyboard.hpp"
#include "app/ABOUT.hpp"
#include "app/Program.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "platform/ui/Accessibility.hpp"
#include "platform/ui/RealDesktop.hpp"

// What a screen reader learns about each control, read through Qt's
// accessibility interface, the same one its AT-SPI bridge serves.
namespace {

struct Control {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
    QString description;
};

QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (iface == nullptr) {
        qFatal("no accessible interface for %s", object->metaObject()->className());
    }
    return iface;
}

void ExpectControls(const std::vector<Control>& controls) {
    for (const Control& control : controls) {
        QAccessibleInterface* iface = Accessible(control.widget);
        const QString what = control.name + " (" +
                             QString::fromLatin1(control.widget->metaObject()->className()) + ")";
        QVERIFY2(iface->role() == control.role,
                 qPrintable(what + " has role " + QString::number(iface->role(), 16)));
        QCOMPARE(iface->text(QAccessible::Name), control.name);
        QCOMPARE(iface->text(QAccessible::Description), control.description);
    }
}

// Every control of `form` that Tab can reach, with its accessible name.
QList<QPair<QWidget*, QString>> FocusableControls(QWidget* form) {
    QList<QPair<QWidget*, QString>> controls;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(form) &&
            widget->window() == form) {
            controls.append({widget, Accessible(widget)->text(QAccessible::Name)});
        }
    }
    return controls;
}

const QString kKeyHint =
    "Может принимать значение от 10 до 100, чем больше значение, тем меньше скорость "
    "шифровки/дешифровки";

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowButtonsAreNamedAndDescribedByTheirHints() {
        ActionDriver program;
        ExpectControls({
            {Form1, QAccessible::Window, "Orlo Brimvault 1.0", ""},
            {Form1->BitBtn1, QAccessible::Button, "Ключ", "Ключевой файл не загружен"},
            {Form1->BitBtn3, QAccessible::Button, "Шифровка", "Загрузите ключевой файл"},
            {Form1->BitBtn4, QAccessible::Button, "Дешифровка",
             "Без ключа дешифровка данных невозможна"},
            {Form1->BitBtn5, QAccessible::Button, "Справка", "Информация о программе"},
        });

        // The hints that the Key action changes are the descriptions heard next.
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        ExpectControls({
            {Form1->BitBtn1, QAccessible::Button, "Ключ", "Ключевой файл загружен"},
            {Form1->BitBtn3, QAccessible::Button, "Шифровка",
             "Нажмите на кнопку чтобы выбрать файл для шифровки"},
            {Form1->BitBtn4, QAccessible::Button, "Дешифровка",
             "Нажмите на кнопку чтобы выбрать файл для дешифровки"},
            {Form1->BitBtn5, QAccessible::Button, "Справка", "Информация о программе"},
        });
    }

    void passPhraseFieldsHaveDistinctNames() {
        ProgramHarness program;
        program.Start();
        ExpectControls({
            {Form2, QAccessible::Dialog, "Парольная фраза", ""},
            {Form2->Label1, QAccessible::StaticText, "Введите парольную фразу (регистр важен)", ""},
            {Form2->Edit1, QAccessible::EditableText, "Часть 1 парольной фразы", ""},
            {Form2->Edit2, QAccessible::EditableText, "Часть 2 парольной фразы", ""},
            {Form2->Edit3, QAccessible::EditableText, "Часть 3 парольной фразы", ""},
            {Form2->Edit4, QAccessible::EditableText, "Часть 4 парольной фразы", ""},
            {Form2->Edit5, QAccessible::EditableText, "Часть 5 парольной фразы", ""},
            {Form2->Edit6, QAccessible::EditableText, "Часть 6 парольной фразы", ""},
            {Form2->CheckBox1, QAccessible::CheckBox, "Показать текст", ""},
            {Form2->Button1, QAccessible::Button, "OK", ""},
        });
        // Masked, a field says it is a password field and never reads out its text.
        Form2->Edit1->setText(QStringLiteral("тайна"));
        QVERIFY(Accessible(Form2->Edit1)->state().passwordEdit);
        QVERIFY(!Accessible(Form2->Edit1)->text(QAccessible::Value).contains("тайна"));
    }

    void creationDialogControlsAreNamedByTheirLabels() {
        ProgramHarness program;
        program.Start();
        ExpectControls({
            {Form3, QAccessible::Dialog, "Создание ключевого файла", ""},
            {Form3->Button1, QAccessible::Button, "Создать", ""},
            {Form3->ComboBox1, QAccessible::ComboBox, "Схема", ""},
            {Form3->Edit1, QAccessible::EditableText, "Количество ключей", kKeyHint},
            {Form3->Edit2, QAccessible::EditableText, "Размер ключевого файла",
             "Может принимать значение от 10000 до 100000000"},
            {Form3->Edit3, QAccessible::EditableText, "% включенных битов",
             "Может быть от 10 до 90"},
        });

        // The scheme shown is the list's value, not its name.
        QAccessibleInterface* list = Accessible(Form3->ComboBox1);
        QCOMPARE(list->text(QAccessible::Value), QString("Простая"));
        Form3->ComboBox1->setCurrentIndex(TForm3::kManual);
        QCOMPARE(list->text(QAccessible::Value), QString("Ручная"));
        QCOMPARE(list->text(QAccessible::Name), QString("Схема"));
        QCOMPARE(list->childCount(), 1);  // its list of schemes
        QCOMPARE(list->indexOfChild(list->child(0)), 0);
        QVERIFY(list->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));

        // Each label is the labelling relation of its control, as AT-SPI reports it.
        const std::pair<QWidget*, QLabel*> rows[] = {{Form3->ComboBox1, Form3->Label1},
                                                     {Form3->Edit1, Form3->Label2},
                                                     {Form3->Edit2, Form3->Label3},
                                                     {Form3->Edit3, Form3->Label4}};
        for (auto [control, label] : rows) {
            bool labelled = false;
            for (const auto& [other, relation] :
                 Accessible(control)->relations(QAccessible::Label)) {
                labelled = labelled || other->object() == label;
            }
            QVERIFY2(labelled, qPrintable(label->text()));
        }
    }

    void aboutBoxLabelsAndItsLink() {
        ProgramHarness program;
        program.Start();
        ExpectControls({
            {AboutBox, QAccessible::Dialog, "О программе", ""},
            {AboutBox->ProgramIcon, QAccessible::Graphic, "Orlo Brimvault", ""},
            {AboutBox->ProductName, QAccessible::StaticText, "Orlo Brimvault", ""},
            {AboutBox->Version, QAccessible::StaticText, "Версия 1.0", ""},
            {AboutBox->Notice, QAccessible::StaticText, AboutBox->Notice->text(), ""},
            {AboutBox->Comments, QAccessible::Link, "orlobrimvault.example", ""},
            {AboutBox->OKButton, QAccessible::Button, "OK", ""},
            {AboutBox->BackupButton, QAccessible::Button, "Сохранить резервную копию…",
             "Записать ключевой файл и лог-файл в выбранную папку и проверить"},
        });
        QAccessibleInterface* link = Accessible(AboutBox->Comments);
        QVERIFY(link->state().focusable);
        QVERIFY(link->state().linked);

        // Pressed by a screen reader, the link asks the shell like a click does.
        program.ui.TakeLog();
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(
            program.ui.TakeLog(),
            QStringList{"url " + TAboutBox::ProductUpdateAddress().toString(QUrl::FullyEncoded)});
    }

    void everyControlTabReachesHasAName() {
        ProgramHarness program;
        program.Start();
        for (QWidget* form : std::initializer_list<QWidget*>{Form1, AboutBox, Form2, Form3}) {
            const auto controls = FocusableControls(form);
            QVERIFY(!controls.isEmpty());
            for (const auto& [widget, name] : controls) {
                QVERIFY2(!name.isEmpty(),
                         qPrintable(form->objectName() + ": unnamed " +
                                    QString::fromLatin1(widget->metaObject()->className())));
            }
        }
        QCOMPARE(FocusableControls(AboutBox).size(), 3);  // "OK", the link, the backup
    }

    void aboutBoxByKeyboard() {
        using namespace keyboard;
        ProgramHarness program;
        program.Start();
        program.ui.sound.FinishPrompt();
        Form1->show();
        AwaitKeyboard(*Form1);
        const QString url = "url " + TAboutBox::ProductUpdateAddress().toString(QUrl::FullyEncoded);
        program.ui.forms.scripts = {[&](QDialog& box) {
            AwaitKeyboard(box);
            QCOMPARE(QApplication::focusWidget(), AboutBox->OKButton);
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), AboutBox->Comments);
            Press(Qt::Key_Return);
            Press(Qt::Key_Space);
            QVERIFY(box.isVisible());  // the link leaves the box open
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), AboutBox->BackupButton);
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), AboutBox->OKButton);
            Press(Qt::Key_Return);
            QVERIFY(!box.isVisible());
        }};
        for (int i = 0; i < 3; ++i) {
            Press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), Form1->BitBtn5);
        program.ui.TakeLog();
        Press(Qt::Key_Space);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /09.mp3", "show AboutBox", url, url}));
        AwaitKeyboard(*Form1);
        QCOMPARE(QApplication::focusWidget(), Form1->BitBtn5);

        // Opened again after leaving it on the link, the box starts on "OK".
        program.ui.forms.scripts = {[](QDialog& box) {
            AwaitKeyboard(box);
            QCOMPARE(QApplication::focusWidget(), AboutBox->OKButton);
            box.close();
        }};
        Press(Qt::Key_Return);
    }

    // The real message boxes and a real modal form, closed by the keyboard:
    // each says its text, starts on its button, and hands the keyboard back.
    void messageBoxesSayTheirTextAndGiveTheKeyboardBack() {
        QApplication::setApplicationName(kApplicationTitle);  // as the program entry does
        ProgramHarness program;
        program.Start();
        Form1->show();
        keyboard::AwaitKeyboard(*Form1);
        Form1->BitBtn3->setFocus();
        platform::QtDialogs dialogs;
        platform::QtForms forms;

        struct Box {
            void (platform::QtDialogs::*show)(const QString&);
            QString text;
        };
        const Box boxes[] = {{&platform::QtDialogs::ShowMessage, "Файл зашифрован"},
                             {&platform::QtDialogs::ShowErrorBox, "Couldn't open '/09.mp3'"}};
        for (const Box& box : boxes) {
            bool seen = false;
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                const auto close = qScopeGuard([modal] {
                    if (modal != nullptr && modal->isVisible()) {
                        modal->close();
                    }
                });
                QVERIFY(qobject_cast<QMessageBox*>(modal) != nullptr);
                keyboard::AwaitKeyboard(*modal);
                QAccessibleInterface* iface = Accessible(modal);
                QCOMPARE(iface->role(), QAccessible::AlertMessage);
                QCOMPARE(iface->text(QAccessible::Name), QString("Orlo Brimvault"));
                QCOMPARE(iface->text(QAccessible::Value), box.text);
                QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr);
                keyboard::Press(Qt::Key_Return);
                seen = !modal->isVisible();
            });
            (dialogs.*box.show)(box.text);
            QVERIFY2(seen, qPrintable(box.text));
            keyboard::AwaitKeyboard(*Form1);
            QCOMPARE(QApplication::focusWidget(), Form1->BitBtn3);
        }

        // A form shown modally for real, left by the keyboard.
        bool closed = false;
        QTimer::singleShot(0, [&] {
            const auto close = qScopeGuard([] { AboutBox->close(); });
            keyboard::AwaitKeyboard(*AboutBox);
            QCOMPARE(QApplication::focusWidget(), AboutBox->OKButton);
            keyboard::Press(Qt::Key_Return);
            closed = !AboutBox->isVisible();
        });
        forms.ShowModal(*AboutBox);
        QVERIFY(closed);
        keyboard::AwaitKeyboard(*Form1);
        QCOMPARE(QApplication::focusWidget(), Form1->BitBtn3);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
