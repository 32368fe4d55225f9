#include "app/Program.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "app/ABOUT.hpp"
#include "app/Actions.hpp"
#include "app/Unit1.hpp"
#include "dialogs/Unit2.hpp"
#include "dialogs/Unit3.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Fonts.hpp"
#include "platform/ui/RunHandler.hpp"

Program::Program(const platform::Desktop& desktop, LongWorkRunner& longWork)
    : desktop_(desktop), mainWindow_(std::make_unique<TForm1>(state, desktop)) {
    Form1 = mainWindow_.get();
    AboutBox = new TAboutBox(*desktop.webLink, Form1);
    Form2 = new TForm2(state, *desktop.dialogs, Form1);
    Form3 = new TForm3(state, *desktop.dialogs, Form1);
    actions_ = std::make_unique<Actions>(
        state, *desktop.dialogs, *desktop.forms, *desktop.webLink, Form1->MediaPlayer1, longWork,
        ActionWindows{Form1, Form1->BitBtn1, Form1->BitBtn3, Form1->BitBtn4, Form1->OpenDialog1,
                      Form1->SaveDialog1, *Form2, *Form3, *AboutBox});
    Form1->UseActions(*actions_);
    QObject::connect(AboutBox->BackupButton, &QPushButton::clicked, AboutBox, [this] {
        platform::RunHandler(*desktop_.dialogs, [this] { actions_->BackUpKeyAndLog(AboutBox); });
    });
    // Without the forms' own fonts no text may be cut: the dialogs are the
    // main window's children and are fitted with it.
    platform::FitTexts(*Form1);
}

Program::~Program() = default;

void RunStartRequest(Program& program, const StartRequest& request) {
    if (request.mode == StartRequest::Mode::None || request.files.empty()) {
        return;
    }
    const std::vector<Path>& files = request.files;
    const AppState& state = program.state;
    Actions& actions = program.TheActions();
    platform::RunHandler(*program.Ui().dialogs, [&] {
        // The files need the key, loaded as "Ключ" loads it. A key that
        // "Ключ" has just created is not loaded yet: "Ключ" runs once more
        // to load it. When that ends without a key, so does the request.
        if (!state.keyLoaded) {
            const bool hadKeyFile = !platform::NoFileAt(state.keyFilePath);
            actions.Key();
            if (!hadKeyFile && !state.keyLoaded && !platform::NoFileAt(state.keyFilePath)) {
                actions.Key();
            }
            if (!state.keyLoaded) {
                return;
            }
        }
        switch (request.mode) {
            case StartRequest::Mode::Encrypt:
                actions.EncryptFiles(files);
                break;
            case StartRequest::Mode::Decrypt:
                actions.DecryptFiles(files);
                break;
            case StartRequest::Mode::Auto:
                actions.EncryptOrDecryptFiles(files);
                break;
            case StartRequest::Mode::None:
                break;
        }
    });
}

int RunProgram(QApplication& app, const platform::Desktop& desktop, const StartRequest& request,
               const std::function<void(Program*)>& watch) {
    ThreadedLongWork longWork;
    std::optional<Program> program;
    // An error escaping start-up ends up in the error box like one in a handler.
    platform::RunHandler(*desktop.dialogs, [&] {
        QApplication::setApplicationName(kApplicationTitle);
        program.emplace(desktop, longWork);
        if (watch) {
            watch(&*program);
        }
        program->Form1->show();
        // Once the window is up and its events flow, as a drop would be.
        QTimer::singleShot(0, program->Form1, [&] { RunStartRequest(*program, request); });
        app.exec();
    });
    if (watch) {
        watch(nullptr);
    }
    program.reset();
    return 0;
}
