// The real desktop's message boxes and file dialogs, on Qt's offscreen
// platform: what the user is shown and what each answer leads to.

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>

#include "app/Program.hpp"
#include "platform/ui/RealDesktop.hpp"

namespace {

// Runs `user` once the modal window that the next call opens is up.
void WhenModalOpens(std::function<void(QWidget&)> user) {
    QTimer::singleShot(0, [user = std::move(user)] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        user(*modal);
    });
}

// The question a save dialog asks before it replaces a file: answered with
// `answer`, its text kept in `text`.
void AnswerReplaceQuestion(QMessageBox::StandardButton answer, QString& text) {
    QTimer::singleShot(0, [answer, &text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        text = box->text();
        QVERIFY(box->button(answer) != nullptr);
        box->button(answer)->click();
    });
}

}  // namespace

class RealDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(kApplicationTitle);
        // As the program entry does: Qt's own dialogs speak Russian.
        if (russian_.load(QLocale(QLocale::Russian), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(&russian_);
        }
    }

    // Accepting the name of an existing file asks first: "No" goes back to
    // the dialog, which may then be cancelled (nothing chosen) or accepted
    // again and the question answered "Yes".
    void saveDialogAsksBeforeReplacingAFile() {
        QTemporaryDir dir;
        const QString existing = dir.path() + "/old.txt";
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        platform::QtDialogs dialogs;

        for (bool finallyYes : {false, true}) {
            QString question;
            bool backInTheDialog = false;
            WhenModalOpens([&](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                QVERIFY(dialog != nullptr);
                AnswerReplaceQuestion(QMessageBox::No, question);
                static_cast<QDialog*>(dialog)->accept();  // returns once the question is answered
                backInTheDialog = dialog->isVisible();
                if (!finallyYes) {
                    dialog->reject();
                    return;
                }
                QString again;
                AnswerReplaceQuestion(QMessageBox::Yes, again);
                static_cast<QDialog*>(dialog)->accept();
            });
            QString fileName = existing;
            QCOMPARE(dialogs.ExecuteSaveDialog(nullptr, fileName), finallyYes);
            QVERIFY(backInTheDialog);
            QVERIFY(question.contains("old.txt"));
            if (!russian_.isEmpty()) {
                QVERIFY2(question.contains("уже существует"), qPrintable(question));
            }
            QCOMPARE(fileName, existing);
        }

        // A new name is taken without a question.
        WhenModalOpens([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog != nullptr);
            dialog->selectFile(dir.path() + "/new.txt");
            static_cast<QDialog*>(dialog)->accept();
        });
        QString fileName = existing;
        QVERIFY(dialogs.ExecuteSaveDialog(nullptr, fileName));
        QCOMPARE(fileName, dir.path() + "/new.txt");
    }

    // The folder chooser offers folders and hands back the chosen one.
    void folderDialogChoosesAFolder() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("copies"));
        platform::QtDialogs dialogs;
        WhenModalOpens([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->windowTitle(), QString("Папка для копии"));
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            dialog->selectFile(dir.path() + "/copies");
            static_cast<QDialog*>(dialog)->accept();
        });
        QString folder = dir.path();
        QVERIFY(dialogs.ExecuteFolderDialog(nullptr, "Папка для копии", folder));
        QCOMPARE(folder, dir.path() + "/copies");

        WhenModalOpens([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
        QVERIFY(!dialogs.ExecuteFolderDialog(nullptr, "Папка для копии", folder));
        QCOMPARE(folder, dir.path() + "/copies");
    }

    // The dialogs remember folders in the data folder: it is private from
    // the moment a dialog first makes it (before any key exists), the
    // settings file too, and a lock of that file left by a process that is
    // gone (a power cut) is cleared at start.
    void theDialogsKeepTheirSettingsPrivate() {
        QTemporaryDir dir;
        const QString data = dir.path() + "/share/OrloBrimvault";
        const mode_t before = ::umask(022);
        platform::QtDialogs dialogs;
        dialogs.KeepSettingsIn(Path(QFile::encodeName(data).toStdString()));
        WhenModalOpens([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
        QString folder = dir.path();
        QVERIFY(!dialogs.ExecuteFolderDialog(nullptr, "Папка для копии", folder));
        ::umask(before);
        for (const QString& made : {dir.path() + "/share", data}) {
            QCOMPARE(QFileInfo(made).permissions() & 0x0077, QFileDevice::Permissions());
            QVERIFY(QFileInfo(made).isDir());
        }
        const QFileInfo settings(data + "/QtProject.conf");
        if (settings.exists()) {
            QCOMPARE(settings.permissions() & 0x0077, QFileDevice::Permissions());
        }
        QVERIFY(!QFile::exists(data + "/QtProject.conf.lock"));

        QFile stale(data + "/QtProject.conf.lock");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("999999999\nOrloBrimvault\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        dialogs.KeepSettingsIn(Path(QFile::encodeName(data).toStdString()));
        QVERIFY(!QFile::exists(data + "/QtProject.conf.lock"));
    }

    // The simple box with a second text below the first: the application's
    // title, no icon, one OK.
    void messageWithInfoShowsBothTexts() {
        platform::QtDialogs dialogs;
        bool seen = false;
        WhenModalOpens([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box != nullptr);
            const auto close = qScopeGuard([box] { box->close(); });
            QCOMPARE(box->windowTitle(), QString("Orlo Brimvault"));
            QCOMPARE(box->text(), QString("Главный текст"));
            QCOMPARE(box->informativeText(), QString("Пояснение\nв две строки"));
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);
            seen = true;
        });
        dialogs.ShowMessageWithInfo("Главный текст", "Пояснение\nв две строки");
        QVERIFY(seen);

        // The plain box still has no second text.
        seen = false;
        WhenModalOpens([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box != nullptr);
            const auto close = qScopeGuard([box] { box->close(); });
            QCOMPARE(box->text(), QString("Файл зашифрован"));
            QVERIFY(box->informativeText().isEmpty());
            seen = true;
        });
        dialogs.ShowMessage("Файл зашифрован");
        QVERIFY(seen);
    }

private:
    QTranslator russian_;
};

QTEST_MAIN(RealDialogsTest)
#include "test_real_dialogs.moc"
