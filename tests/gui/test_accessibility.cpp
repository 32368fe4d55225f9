#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QItemSelectionModel>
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

// Every accessibility event the program sends, as the platform's bridge would
// receive it: after the program's own filter.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    QString text;  // what a text or value event carries
};

std::vector<Heard>* heard = nullptr;

void Record(QAccessibleEvent* event) {
    if (heard == nullptr) {
        return;
    }
    QString text;
    switch (event->type()) {
        case QAccessible::TextInserted:
            text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            break;
        case QAccessible::TextRemoved:
            text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            break;
        case QAccessible::TextUpdated: {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            text = update->textRemoved() + update->textInserted();
            break;
        }
        case QAccessible::ValueChanged:
            text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            break;
        default:
            break;
    }
    heard->push_back({event->type(), event->object(), text});
}

// Records from its creation to its end what passes the program's filter.
// The offscreen platform has no accessibility bridge, so Qt sends no events
// of its own: Send() hands the filter an event as Qt would make it, and
// Echo() sends for an edit what Qt's line edit sends on each text change.
class EventLog {
public:
    EventLog() {
        platform::UseAccessibleControls();
        filter_ = QAccessible::installUpdateHandler(&Record);
        platform::UseAccessibleControls();  // the filter again, in front of Record
        heard = &events;
    }
    ~EventLog() {
        heard = nullptr;
        QAccessible::installUpdateHandler(nullptr);
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void Send(QAccessibleEvent&& event) { filter_(&event); }

    void Echo(QLineEdit* edit) {
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [this, edit, old = edit->text()](const QString& text) mutable {
                             Send(QAccessibleTextUpdateEvent(edit, 0, old, text));
                             Send(QAccessibleTextCursorEvent(edit, edit->cursorPosition()));
                             old = text;
                         });
    }

    // The events of `object`, of these types (any type when empty).
    std::vector<Heard> Of(const QObject* object,
                          std::initializer_list<QAccessible::Event> types = {}) {
        std::vector<Heard> found;
        for (const Heard& event : events) {
            if (event.object == object &&
                (types.size() == 0 ||
                 std::find(types.begin(), types.end(), event.type) != types.end())) {
                found.push_back(event);
            }
        }
        return found;
    }

    std::vector<Heard> events;

private:
    QAccessible::UpdateHandler filter_ = nullptr;
};

constexpr std::initializer_list<QAccessible::Event> kTextEvents = {
    QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated,
    QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged};

// Everything an edit tells through its interface, properties and text alike.
QString EverythingReadable(QLineEdit* edit) {
    QAccessibleInterface* iface = Accessible(edit);
    QAccessibleTextInterface* text = iface->textInterface();
    QString all;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description,
                                QAccessible::Help, QAccessible::Accelerator}) {
        all += iface->text(t) + u'|';
    }
    all += text->text(0, text->characterCount()) + u'|';
    for (int offset = 0; offset <= text->characterCount(); ++offset) {
        int start = 0;
        int end = 0;
        for (auto boundary :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
            all += text->textAtOffset(offset, boundary, &start, &end) + u'|';
            all += text->textBeforeOffset(offset, boundary, &start, &end) + u'|';
            all += text->textAfterOffset(offset, boundary, &start, &end) + u'|';
        }
        all += text->attributes(offset, &start, &end) + u'|';
    }
    return all;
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
            {program.Form1(), QAccessible::Window, "Orlo Brimvault 1.0", ""},
            {program.Form1()->BitBtn1, QAccessible::Button, "Ключ", "Ключевой файл не загружен"},
            {program.Form1()->BitBtn3, QAccessible::Button, "Шифровка", "Загрузите ключевой файл"},
            {program.Form1()->BitBtn4, QAccessible::Button, "Дешифровка",
             "Без ключа дешифровка данных невозможна"},
            {program.Form1()->BitBtn5, QAccessible::Button, "Справка", "Информация о программе"},
        });

        // The hints that the Key action changes are the descriptions heard next.
        QCOMPARE(program.CreateKey(), outcome::kKeyCreated);
        QCOMPARE(program.LoadKey(), outcome::kKeyLoaded);
        ExpectControls({
            {program.Form1()->BitBtn1, QAccessible::Button, "Ключ", "Ключевой файл загружен"},
            {program.Form1()->BitBtn3, QAccessible::Button, "Шифровка",
             "Нажмите на кнопку чтобы выбрать файл для шифровки"},
            {program.Form1()->BitBtn4, QAccessible::Button, "Дешифровка",
             "Нажмите на кнопку чтобы выбрать файл для дешифровки"},
            {program.Form1()->BitBtn5, QAccessible::Button, "Справка", "Информация о программе"},
        });
    }

    void passPhraseFieldsHaveDistinctNames() {
        ProgramHarness program;
        program.Start();
        ExpectControls({
            {program.Form2(), QAccessible::Dialog, "Парольная фраза", ""},
            {program.Form2()->Label1, QAccessible::StaticText,
             "Введите парольную фразу (регистр важен)", ""},
            {program.Form2()->Edit1, QAccessible::EditableText, "Часть 1 парольной фразы", ""},
            {program.Form2()->Edit2, QAccessible::EditableText, "Часть 2 парольной фразы", ""},
            {program.Form2()->Edit3, QAccessible::EditableText, "Часть 3 парольной фразы", ""},
            {program.Form2()->Edit4, QAccessible::EditableText, "Часть 4 парольной фразы", ""},
            {program.Form2()->Edit5, QAccessible::EditableText, "Часть 5 парольной фразы", ""},
            {program.Form2()->Edit6, QAccessible::EditableText, "Часть 6 парольной фразы", ""},
            {program.Form2()->CheckBox1, QAccessible::CheckBox, "Показать текст", ""},
            {program.Form2()->Button1, QAccessible::Button, "OK", ""},
        });
        // Masked, a field says it is a password field and never reads out its text.
        program.Form2()->Edit1->setText(QStringLiteral("тайна"));
        QVERIFY(Accessible(program.Form2()->Edit1)->state().passwordEdit);
        QVERIFY(!Accessible(program.Form2()->Edit1)->text(QAccessible::Value).contains("тайна"));
        // It reads as its mask, so that a caret moving in it is not heard as
        // an empty field; "where am I" reads each field's label, its name.
        QAccessibleTextInterface* text = Accessible(program.Form2()->Edit1)->textInterface();
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(2, QAccessible::CharBoundary, &start, &end), QString("*"));
        QCOMPARE(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QString("*****"));
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString("*****"));
        for (QLineEdit* edit :
             {program.Form2()->Edit1, program.Form2()->Edit2, program.Form2()->Edit3,
              program.Form2()->Edit4, program.Form2()->Edit5, program.Form2()->Edit6}) {
            const auto labels = Accessible(edit)->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels[0].first->text(QAccessible::Name), edit->accessibleName());
        }
    }

    void creationDialogControlsAreNamedByTheirLabels() {
        ProgramHarness program;
        program.Start();
        ExpectControls({
            {program.Form3(), QAccessible::Dialog, "Создание ключевого файла", ""},
            {program.Form3()->Button1, QAccessible::Button, "Создать", ""},
            {program.Form3()->ComboBox1, QAccessible::ComboBox, "Схема", "Простая"},
            {program.Form3()->Edit1, QAccessible::EditableText, "Количество ключей", kKeyHint},
            {program.Form3()->Edit2, QAccessible::EditableText, "Размер ключевого файла",
             "Может принимать значение от 10000 до 100000000"},
            {program.Form3()->Edit3, QAccessible::EditableText, "% включенных битов",
             "Может быть от 10 до 90"},
        });

        // The scheme shown is the list's value, not its name.
        QAccessibleInterface* list = Accessible(program.Form3()->ComboBox1);
        QCOMPARE(list->text(QAccessible::Value), QString("Простая"));
        program.Form3()->ComboBox1->setCurrentIndex(TForm3::kManual);
        QCOMPARE(list->text(QAccessible::Value), QString("Ручная"));
        QCOMPARE(list->text(QAccessible::Name), QString("Схема"));
        QCOMPARE(list->childCount(), 1);  // its list of schemes
        QCOMPARE(list->indexOfChild(list->child(0)), 0);
        QVERIFY(list->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));

        // Each label is the labelling relation of its control, as AT-SPI reports it.
        const std::pair<QWidget*, QLabel*> rows[] = {
            {program.Form3()->ComboBox1, program.Form3()->Label1},
            {program.Form3()->Edit1, program.Form3()->Label2},
            {program.Form3()->Edit2, program.Form3()->Label3},
            {program.Form3()->Edit3, program.Form3()->Label4}};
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
            {program.AboutBox(), QAccessible::Dialog, "О программе",
             "Orlo Brimvault. Версия 1.0. © 2026 Orlo Brimvault. Все права защищены."},
            {program.AboutBox()->ProgramIcon, QAccessible::Graphic, "Orlo Brimvault", ""},
            {program.AboutBox()->ProductName, QAccessible::StaticText, "Orlo Brimvault", ""},
            {program.AboutBox()->Version, QAccessible::StaticText, "Версия 1.0", ""},
            {program.AboutBox()->Notice, QAccessible::StaticText,
             program.AboutBox()->Notice->text(), ""},
            {program.AboutBox()->Comments, QAccessible::Link, "orlobrimvault.example", ""},
            {program.AboutBox()->OKButton, QAccessible::Button, "OK", ""},
            {program.AboutBox()->BackupButton, QAccessible::Button, "Сохранить резервную копию…",
             "Записать ключевой файл и лог-файл в выбранную папку и проверить"},
        });
        QAccessibleInterface* link = Accessible(program.AboutBox()->Comments);
        QVERIFY(link->state().focusable);
        QVERIFY(link->state().linked);

        // Pressed by a screen reader, the link asks the shell like a click does.
        program.ui.TakeLog();
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(
            program.ui.TakeLog(),
            QStringList{"url " + TAboutBox::ProductUpdateAddress().toString(QUrl::FullyEncoded)});
    }

    // What is typed in a masked edit reaches no event and no property: the
    // events carry the mask, one per character typed or deleted. Shown, the
    // text is read like any text.
    void passPhraseNeverReachesAccessibility() {
        const QString phrase = "qzxQZX";  // letters that no name or mask holds
        struct Case {
            const char* state;
            std::vector<bool> checks;  // "Показать текст" clicked this way in turn
            bool shown;
        };
        const Case cases[] = {
            {"masked", {}, false},
            {"masked again after showing", {true, false}, false},
            {"shown", {true}, true},
        };
        for (const Case& c : cases) {
            ProgramHarness program;
            program.Start();
            program.Form2()->show();
            EventLog log;
            for (bool check : c.checks) {
                program.Form2()->CheckBox1->setChecked(check);
            }
            for (QLineEdit* edit : {program.Form2()->Edit1, program.Form2()->Edit6}) {
                log.Echo(edit);
                QTest::keyClicks(edit, phrase);
                QTest::keyClick(edit, Qt::Key_Backspace);
                // What Qt's line edit sends for one typed and one deleted character.
                log.Send(QAccessibleTextInsertEvent(edit, 2, phrase.mid(2, 1)));
                log.Send(QAccessibleTextRemoveEvent(edit, 1, phrase.mid(1, 1)));
                const auto events =
                    log.Of(edit, {QAccessible::TextInserted, QAccessible::TextRemoved,
                                  QAccessible::TextUpdated});
                QVERIFY2(events.size() >= size_t(phrase.size()) + 3,
                         c.state);  // the typing is heard
                QString carried;
                for (const Heard& event : events) {
                    carried += event.text;
                }
                if (c.shown) {
                    QVERIFY2(carried.contains(phrase), c.state);
                    continue;
                }
                QVERIFY2(!carried.isEmpty(), c.state);
                QVERIFY2(carried == QString(carried.size(), u'*'), qPrintable(carried));
                const QString readable = EverythingReadable(edit);
                for (QChar letter : phrase) {
                    QVERIFY2(!readable.contains(letter),
                             qPrintable(QString::fromUtf8(c.state) + ": " + readable));
                }
                for (const Heard& event : log.events) {
                    for (QChar letter : phrase) {
                        QVERIFY2(!event.text.contains(letter), c.state);
                    }
                }
            }
            program.Form2()->CheckBox1->setChecked(false);
        }
    }

    // An edit entered by Tab selects its text before Qt tells of the focus:
    // that selection (and the caret) is left to the focus event, which a
    // screen reader reads with the edit's name; once there, both are heard.
    void anEditEnteredIsReadOnceWithItsFocus() {
        ProgramHarness program;
        program.Start();
        program.Form3()->show();
        keyboard::AwaitKeyboard(*program.Form3());
        EventLog log;
        QLineEdit* edit = program.Form3()->Edit1;
        edit->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), edit);
        const auto enter = [&] {
            log.Send(QAccessibleTextSelectionEvent(edit, 0, int(edit->text().size())));
            log.Send(QAccessibleTextCursorEvent(edit, int(edit->text().size())));
        };
        enter();
        QVERIFY(log.Of(edit, kTextEvents).empty());
        log.Send(QAccessibleEvent(edit, QAccessible::Focus));
        enter();
        QCOMPARE(log.Of(edit, kTextEvents).size(), size_t{2});
        // Another edit without the focus is not held back.
        log.Send(QAccessibleTextCursorEvent(program.Form3()->Edit2, 0));
        QCOMPARE(log.Of(program.Form3()->Edit2, kTextEvents).size(), size_t{1});
    }

    // Quiet holders of one control nest: its rewrites stay unspoken until
    // the last of them has gone, and what changes after is heard again.
    void quietTextChangesNest() {
        QLineEdit edit;
        EventLog log;
        log.Echo(&edit);
        {
            const platform::QuietTextChanges outer{&edit};
            {
                const platform::QuietTextChanges inner{&edit};
                edit.setText("1");
            }
            edit.setText("2");
        }
        QVERIFY(log.Of(&edit, kTextEvents).empty());
        edit.setText("3");
        QCOMPARE(log.Of(&edit, {QAccessible::TextUpdated}).size(), size_t{1});
    }

    // The timer rewrites the three edits without a sound; a value forced to
    // its bound is said once, by the edit's description, until the edit is
    // entered again; typing echoes as usual.
    void creationDialogSpeaksOnlyWhatTheUserDid() {
        ProgramHarness program;
        program.Start();
        program.Form3()->show();
        EventLog log;
        for (QLineEdit* edit :
             {program.Form3()->Edit1, program.Form3()->Edit2, program.Form3()->Edit3}) {
            log.Echo(edit);
        }
        program.Form3()->ComboBox1->setCurrentIndex(TForm3::kMaximal);
        program.Form3()->Timer1Timer(program.Form3()->Timer1);
        program.Form3()->Timer1Timer(program.Form3()->Timer1);
        for (QLineEdit* edit :
             {program.Form3()->Edit1, program.Form3()->Edit2, program.Form3()->Edit3}) {
            QVERIFY(!edit->text().isEmpty());
            QCOMPARE(Accessible(edit)->text(QAccessible::Value), edit->text());
            QVERIFY2(log.Of(edit, kTextEvents).empty(), qPrintable(edit->toolTip()));
        }
        QTest::keyClicks(program.Form3()->Edit1, "7");
        const auto typed = log.Of(program.Form3()->Edit1, {QAccessible::TextUpdated});
        QCOMPARE(typed.size(), size_t{1});
        QVERIFY(typed.front().text.endsWith(program.Form3()->Edit1->text()));

        // The note goes to the control the focus moves to, the one a screen
        // reader is about to speak (here, whichever control Form3 focuses).
        keyboard::AwaitKeyboard(*program.Form3());
        QWidget* told = QApplication::focusWidget();
        QVERIFY(told != nullptr && told->window() == program.Form3());
        struct Case {
            QLineEdit* edit;
            QString typed;
            QString shown;
            QString note;  // empty: nothing to say
        };
        const QString kSetTo = "Значение вне допустимых пределов, установлено ";
        const Case cases[] = {
            {program.Form3()->Edit1, "5", "10", kSetTo + "10"},
            {program.Form3()->Edit1, "101", "100", kSetTo + "100"},
            {program.Form3()->Edit1, "55", "55", ""},
            {program.Form3()->Edit2, "9999", "10000", kSetTo + "10000"},
            {program.Form3()->Edit2, "100000001", "100000000", kSetTo + "100000000"},
            {program.Form3()->Edit3, "95", "90", kSetTo + "90"},
            {program.Form3()->Edit3, "abc", "10", kSetTo + "10"},
            {program.Form3()->Edit3, "90", "90", ""},
        };
        for (const Case& c : cases) {
            const QString own = Accessible(told)->text(QAccessible::Description);
            const QString hint = c.edit->toolTip();
            c.edit->setText(c.typed);
            log.events.clear();
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(c.edit, &out);
            QCOMPARE(c.edit->text(), c.shown);
            QVERIFY2(log.Of(c.edit, kTextEvents).empty(), qPrintable(c.typed));
            QCoreApplication::processEvents();
            QCOMPARE(Accessible(told)->text(QAccessible::Description),
                     c.note.isEmpty() ? own : c.note);
            QCOMPARE(c.edit->toolTip(), hint);
            // Back to its own description when the focus next moves.
            QFocusEvent next(told->hasFocus() ? QEvent::FocusOut : QEvent::FocusIn,
                             Qt::TabFocusReason);
            QApplication::sendEvent(told, &next);
            QCOMPARE(Accessible(told)->text(QAccessible::Description), own);
        }
    }

    // The scheme is the list's value, text and description (whose change a
    // screen reader speaks); its items' selection follows it.
    void schemeListSpeaksItsChoice() {
        ProgramHarness program;
        program.Start();
        program.Form3()->show();
        QComboBox* list = program.Form3()->ComboBox1;
        QAccessibleInterface* iface = Accessible(list);
        const QStringList schemes = {"Простая", "Улучшенная", "Максимальная", "Ручная"};
        QCOMPARE(list->currentIndex(), 0);
        for (int i = 1; i <= 4; ++i) {
            const int index = i % 4;
            QTest::keyClick(list, index == 0 ? Qt::Key_Home : Qt::Key_Down);
            QCOMPARE(list->currentIndex(), index);
            const QString scheme = schemes[index];
            QCOMPARE(iface->text(QAccessible::Value), scheme);
            QCOMPARE(iface->text(QAccessible::Description), scheme);
            QAccessibleTextInterface* text = iface->textInterface();
            QVERIFY(text != nullptr);
            QCOMPARE(text->text(0, text->characterCount()), scheme);
            const QModelIndexList selected = list->view()->selectionModel()->selectedIndexes();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.front().row(), index);
            QCOMPARE(list->view()->currentIndex().row(), index);
            QCOMPARE(list->currentText(), scheme);  // what is shown
        }
    }

    // Text is one run without attributes, so a reader takes the whole value.
    void editsReportWholeTextRuns() {
        ProgramHarness program;
        program.Start();
        const QString values[] = {"90", "16243468", "7", ""};
        for (const QString& value : values) {
            program.Form3()->Edit2->setText(value);
            QAccessibleTextInterface* text = Accessible(program.Form3()->Edit2)->textInterface();
            QCOMPARE(text->characterCount(), int(value.size()));
            QCOMPARE(text->text(0, text->characterCount()), value);
            for (int offset = 0; offset <= value.size(); ++offset) {
                int start = -1;
                int end = -1;
                QCOMPARE(text->attributes(offset, &start, &end), QString());
                QCOMPARE(start, 0);
                QCOMPARE(end, int(value.size()));
            }
            int start = -1;
            int end = -1;
            QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), value);
        }
    }

    void everyControlTabReachesHasAName() {
        ProgramHarness program;
        program.Start();
        for (QWidget* form : std::initializer_list<QWidget*>{program.Form1(), program.AboutBox(),
                                                             program.Form2(), program.Form3()}) {
            const auto controls = FocusableControls(form);
            QVERIFY(!controls.isEmpty());
            for (const auto& [widget, name] : controls) {
                QVERIFY2(!name.isEmpty(),
                         qPrintable(form->objectName() + ": unnamed " +
                                    QString::fromLatin1(widget->metaObject()->className())));
            }
        }
        QCOMPARE(FocusableControls(program.AboutBox()).size(), 3);  // "OK", the link, the backup
    }

    void aboutBoxByKeyboard() {
        using namespace keyboard;
        ProgramHarness program;
        program.Start();
        program.ui.sound.FinishPrompt();
        program.Form1()->show();
        AwaitKeyboard(*program.Form1());
        const QString url = "url " + TAboutBox::ProductUpdateAddress().toString(QUrl::FullyEncoded);
        program.ui.forms.scripts = {[&](QDialog& box) {
            AwaitKeyboard(box);
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->OKButton);
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->Comments);
            Press(Qt::Key_Return);
            Press(Qt::Key_Space);
            QVERIFY(box.isVisible());  // the link leaves the box open
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->BackupButton);
            Press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->OKButton);
            Press(Qt::Key_Return);
            QVERIFY(!box.isVisible());
        }};
        for (int i = 0; i < 3; ++i) {
            Press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn5);
        program.ui.TakeLog();
        Press(Qt::Key_Space);
        QCOMPARE(program.ui.TakeLog(), (QStringList{"prompt /09.mp3", "show AboutBox", url, url}));
        AwaitKeyboard(*program.Form1());
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn5);

        // Opened again after leaving it on the link, the box starts on "OK".
        program.ui.forms.scripts = {[&](QDialog& box) {
            AwaitKeyboard(box);
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->OKButton);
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
        program.Form1()->show();
        keyboard::AwaitKeyboard(*program.Form1());
        program.Form1()->BitBtn3->setFocus();
        platform::QtDialogs dialogs;
        platform::QtForms forms;

        // The box's text is also the description of the button with the
        // focus, which a screen reader reads even when it missed the box; its
        // labels describe that button rather than stand alone.
        struct Box {
            std::function<void()> show;
            QString text;         // the box's main text
            QString description;  // of the button with the focus
            QString button;
        };
        const Box boxes[] = {
            {[&] { dialogs.ShowMessage("Файл зашифрован"); }, "Файл зашифрован", "Файл зашифрован",
             "OK"},
            {[&] { dialogs.ShowErrorBox("Couldn't open '/09.mp3'"); }, "Couldn't open '/09.mp3'",
             "Couldn't open '/09.mp3'", "OK"},
            {[&] { dialogs.ShowMessageWithInfo("Ключевой файл загружен!", "Схема: простая."); },
             "Ключевой файл загружен!", "Ключевой файл загружен!\nСхема: простая.", "OK"},
            {[&] { dialogs.ShowSummary("Готово: 2 из 3.", "Пропущен: c.", "c: нет файла.", true); },
             "Готово: 2 из 3.", "Готово: 2 из 3.\nПропущен: c.", "OK"},
            {[&] { QVERIFY(!dialogs.AskYesNo("Заменить файл?", "Он будет потерян.")); },
             "Заменить файл?", "Заменить файл?\nОн будет потерян.", "&No"},
        };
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
                auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                QVERIFY(button != nullptr);
                QCOMPARE(button->text(), box.button);
                QCOMPARE(Accessible(button)->text(QAccessible::Description), box.description);
                for (QLabel* label : modal->findChildren<QLabel*>()) {
                    if (label->text().isEmpty() || !label->isVisible()) {
                        continue;
                    }
                    const auto relations = Accessible(label)->relations(QAccessible::Labelled);
                    QVERIFY2(relations.size() == 1 && relations[0].first->object() == button,
                             qPrintable(label->text()));
                    QCOMPARE(Accessible(label)->text(QAccessible::Name), label->text());
                }
                keyboard::Press(Qt::Key_Return);
                seen = !modal->isVisible();
            });
            box.show();
            QVERIFY2(seen, qPrintable(box.text));
            keyboard::AwaitKeyboard(*program.Form1());
            QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn3);
        }

        // A form shown modally for real, left by the keyboard.
        bool closed = false;
        QTimer::singleShot(0, [&] {
            const auto close = qScopeGuard([&] { program.AboutBox()->close(); });
            keyboard::AwaitKeyboard(*program.AboutBox());
            QCOMPARE(QApplication::focusWidget(), program.AboutBox()->OKButton);
            keyboard::Press(Qt::Key_Return);
            closed = !program.AboutBox()->isVisible();
        });
        forms.ShowModal(*program.AboutBox());
        QVERIFY(closed);
        keyboard::AwaitKeyboard(*program.Form1());
        QCOMPARE(QApplication::focusWidget(), program.Form1()->BitBtn3);
    }

    // The real file dialogs say what they are for when told, each for one
    // showing only; the title a sighted user sees stays the dialog's own.
    void fileDialogsSayTheirPurposeOnce() {
        ProgramHarness program;
        program.Start();
        program.Form1()->show();
        keyboard::AwaitKeyboard(*program.Form1());
        platform::QtDialogs dialogs;
        const QString purpose = "Выберите файл для шифровки.";

        struct Showing {
            bool (platform::QtDialogs::*execute)(QWidget*, QString&);
            bool told;
        };
        const Showing showings[] = {{&platform::QtDialogs::ExecuteOpenDialog, true},
                                    {&platform::QtDialogs::ExecuteOpenDialog, false},
                                    {&platform::QtDialogs::ExecuteSaveDialog, true},
                                    {&platform::QtDialogs::ExecuteSaveDialog, false}};
        QStringList titles;
        for (const Showing& showing : showings) {
            if (showing.told) {
                dialogs.SetFileDialogPurpose(purpose);
            }
            bool seen = false;
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                const auto close = qScopeGuard([modal] {
                    if (modal != nullptr && modal->isVisible()) {
                        modal->close();
                    }
                });
                QVERIFY(qobject_cast<QFileDialog*>(modal) != nullptr);
                QAccessibleInterface* iface = Accessible(modal);
                titles << modal->windowTitle();
                QCOMPARE(iface->text(QAccessible::Description), showing.told ? purpose : QString());
                QCOMPARE(iface->text(QAccessible::Name), modal->windowTitle());
                seen = true;
            });
            QString fileName;
            QVERIFY(!(dialogs.*showing.execute)(program.Form1(), fileName));
            QVERIFY(seen);
        }
        QCOMPARE(titles[0], titles[1]);
        QCOMPARE(titles[2], titles[3]);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
