// The backup and the key's folder, beside the four buttons: reached from the
// main window's context menu (mouse and keyboard) and from the About box.

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "ActionDriver.hpp"
#include "Keyboard.hpp"
#include "app/ABOUT.hpp"

class SafetyNetTest : public QObject {
    Q_OBJECT
private slots:
    void theContextMenuOpensByMouseAndByKeyboard() {
        ActionDriver program;
        program.Form1()->show();
        keyboard::AwaitKeyboard(*program.Form1());
        QCOMPARE(program.Form1()->BackupItem->text(), QString("Сохранить резервную копию…"));
        QCOMPARE(program.Form1()->KeyFolderItem->text(), QString("Открыть папку ключа"));
        QCOMPARE(program.Form1()->PopupMenu1->actions(),
                 (QList<QAction*>{program.Form1()->BackupItem, program.Form1()->KeyFolderItem}));

        // A screen reader hears the menu by its name and role (told from the
        // keyboard that the focus is in it, which the screen-reader check
        // hears); it is among its parent's children while it shows.
        QAccessibleInterface* menu =
            QAccessible::queryAccessibleInterface(program.Form1()->PopupMenu1);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        QCOMPARE(menu->text(QAccessible::Name), QString("Резервная копия и папка ключа"));
        struct Way {
            const char* what;
            std::function<void()> open;
        };
        const Way ways[] = {
            {"right click",
             [&] {
                 QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                                         program.Form1()->BitBtn3->mapToGlobal(QPoint(40, 40)));
                 QApplication::sendEvent(program.Form1()->BitBtn3, &event);
             }},
            {"Menu key", [] { keyboard::Press(Qt::Key_Menu); }},
            {"Shift+F10", [] { keyboard::Press(Qt::Key_F10, Qt::ShiftModifier); }},
            {"keyboard context menu event",
             [&] {
                 QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                         program.Form1()->BitBtn3->mapToGlobal(QPoint(1, 1)));
                 QApplication::sendEvent(program.Form1()->BitBtn3, &event);
             }},
        };
        for (const Way& way : ways) {
            // Every popup that opens is counted and closed: one for each way.
            int opened = 0;
            int indexInParent = -1;
            QTimer closer;
            connect(&closer, &QTimer::timeout, [&] {
                if (QApplication::activePopupWidget() == program.Form1()->PopupMenu1) {
                    ++opened;
                    // Among its parent's children while it shows: a screen
                    // reader takes it for gone otherwise.
                    QAccessibleInterface* open =
                        QAccessible::queryAccessibleInterface(program.Form1()->PopupMenu1);
                    QAccessibleInterface* parent = open->parent();
                    indexInParent = parent->indexOfChild(open);
                    if (indexInParent >= 0 && parent->child(indexInParent) != open) {
                        indexInParent = -1;
                    }
                    program.Form1()->PopupMenu1->close();
                }
            });
            closer.start(10);
            // Offscreen, a closed popup keeps the window focus that a desktop
            // hands back to the window beneath it.
            program.Form1()->activateWindow();
            keyboard::AwaitKeyboard(*program.Form1());
            way.open();
            QTest::qWait(100);
            QVERIFY2(opened == 1, way.what);
            QVERIFY2(indexInParent >= 0, way.what);
            QVERIFY(!program.Form1()->PopupMenu1->isVisible());
        }
        QCOMPARE(program.ui.TakeLog(), QStringList());  // nothing done by opening it
    }

    // Written, read back and reported; the folder chosen last starts the next
    // choice. The data folder itself is no backup and is refused with why.
    void theBackupFromTheMenuAndFromTheAboutBox() {
        ActionDriver program;
        program.StartWithOneRecord(program.Path("a"), RandomContent(2000, 3));
        if (QTest::currentTestFailed()) {
            return;
        }
        QTemporaryDir elsewhere;
        program.ui.dialogs.folderAnswers = {elsewhere.path()};
        program.Form1()->BackupItem->trigger();
        QStringList log = program.ui.TakeLog();
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].startsWith("folder-dialog "));
        QCOMPARE(log[1], QString("message Резервная копия сохранена!"));
        QCOMPARE(log[2], "info Ключевой файл и лог-файл записаны в папку:\n" + elsewhere.path() +
                             "\nи проверены: копии совпадают с оригиналами байт в байт.");
        QCOMPARE(ReadFile(elsewhere.path() + "/OrloBrimvault.key"), ReadFile(program.key()));
        QCOMPARE(ReadFile(elsewhere.path() + "/OrloBrimvault.log"), ReadFile(program.log()));

        // From the About box, into the program's own folder.
        program.ui.dialogs.folderAnswers = {program.folder.path()};
        program.ui.forms.scripts = {[&](QDialog&) { program.AboutBox()->BackupButton->click(); }};
        program.Click(program.Form1()->BitBtn5);
        log = program.ui.TakeLog();
        QCOMPARE(log.mid(2), (QStringList{"folder-dialog " + elsewhere.path(),
                                          "message Ошибка сохранения резервной копии!",
                                          "info Это папка, где программа сама хранит ключевой "
                                          "файл и лог-файл. Выберите другую, лучше на другом "
                                          "диске."}));

        // Cancelled: nothing else.
        program.ui.dialogs.folderAnswers = {std::nullopt};
        program.Form1()->BackupItem->trigger();
        QCOMPARE(program.ui.TakeLog(), QStringList{"folder-dialog " + program.folder.path()});
    }

    void theKeysFolderOpensInTheFileManager() {
        ActionDriver program;
        program.Form1()->KeyFolderItem->trigger();
        QCOMPARE(
            program.ui.TakeLog(),
            QStringList{"url " +
                        QUrl::fromLocalFile(program.folder.path()).toString(QUrl::FullyEncoded)});
    }
};

QTEST_MAIN(SafetyNetTest)
#include "test_safety_net.moc"
