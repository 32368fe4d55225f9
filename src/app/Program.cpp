#include "app/Program.hpp"

#include <QApplication>
#include <QTimer>

#include <QToolButton>

#include "app/ABOUT.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/RunHandler.hpp"
#include "state/AppState.hpp"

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

void RunStartRequest(const StartRequest& request) {
    if (request.mode == StartRequest::Mode::None || request.files.empty() || Form1 == nullptr) {
        return;
    }
    const QStringList files(request.files.begin(), request.files.end());
    platform::RunHandler([&files, &request] {
        // The files need the key, loaded as "Ключ" loads it. A key that
        // "Ключ" has just created is not loaded yet: "Ключ" runs once more
        // to load it. When that ends without a key, so does the request.
        if (!State().keyLoaded) {
            const bool hadKeyFile = !platform::NoFileAt(State().keyFilePath);
            Form1->BitBtn1Click(Form1->BitBtn1);
            if (!hadKeyFile && !State().keyLoaded && !platform::NoFileAt(State().keyFilePath)) {
                Form1->BitBtn1Click(Form1->BitBtn1);
            }
            if (!State().keyLoaded) {
                return;
            }
        }
        switch (request.mode) {
            case StartRequest::Mode::Encrypt:
                Form1->EncryptFiles(files);
                break;
            case StartRequest::Mode::Decrypt:
                Form1->DecryptFiles(files);
                break;
            case StartRequest::Mode::Auto:
                Form1->EncryptOrDecryptFiles(files);
                break;
            case StartRequest::Mode::None:
                break;
        }
    });
}

int RunProgram(QApplication& app, const StartRequest& request) {
    // An error escaping start-up ends up in the error box like one in a handler.
    platform::RunHandler([&app, &request] {
        QApplication::setApplicationName(kApplicationTitle);
        CreateForms();
        Form1->show();
        // Once the window is up and its events flow, as a drop would be.
        QTimer::singleShot(0, Form1, [&request] { RunStartRequest(request); });
        app.exec();
    });
    DestroyForms();
    return 0;
}
