#include "app/Program.hpp"

#include <QApplication>
#include <cstdio>

#include "app/ABOUT.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/RunHandler.hpp"

void DestroyForms() {
    // The dialogs are children of the main window and go with it.
    delete Form1;
    Form1 = nullptr;
    AboutBox = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
}

void CreateForms() {
    new TForm1();  // sets Form1 itself: its construction already plays through it
    AboutBox = new TAboutBox(Form1);
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    // Without the forms' own fonts no text may be cut: the dialogs are the
    // main window's children and are fitted with it.
    platform::FitTexts(*Form1);
}

namespace {

void NoteFilesLeftAlone(const StartRequest& request) {
    if (request.files.empty()) {
        return;
    }
    QString note =
        QStringLiteral("OrloBrimvault: файлы из командной строки пока не обрабатываются:");
    for (const QString& file : request.files) {
        note += QLatin1Char(' ') + file;
    }
    note += QLatin1Char('\n');
    std::fputs(note.toLocal8Bit().constData(), stderr);
}

}  // namespace

int RunProgram(QApplication& app, const StartRequest& request) {
    NoteFilesLeftAlone(request);
    // An error escaping start-up ends up in the error box like one in a handler.
    platform::RunHandler([&app] {
        QApplication::setApplicationName(kApplicationTitle);
        CreateForms();
        Form1->show();
        app.exec();
    });
    DestroyForms();
    return 0;
}
