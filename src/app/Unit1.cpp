#include "app/Unit1.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <utility>
#include <vector>

#include "app/Actions.hpp"
#include "app/LongWorkRunner.hpp"
#include "app/Prompts.hpp"
#include "base/Secret.hpp"
#include "key/Random.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Accessibility.hpp"
#include "platform/ui/Desktop.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/RunHandler.hpp"
#include "state/AppState.hpp"

TForm1::TForm1(AppState& state, const platform::Desktop& desktop, const Path& programFolder,
               LongWorkRunner& longWork, RandomSource& random)
    : MediaPlayer1(*desktop.sound),
      OpenDialog1(TFileDialog::Kind::Open, *desktop.dialogs),
      SaveDialog1(TFileDialog::Kind::Save, *desktop.dialogs),
      dialogs_(*desktop.dialogs),
      longWork_(longWork) {
    platform::UseAccessibleControls();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orlo Brimvault 1.0"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::NonModal);
    setFixedSize(334, 88);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    BitBtn1 = MakeButton(8, "Ключ", "key.png", "Ключевой файл не загружен", &TForm1::BitBtn1Click);
    BitBtn3 =
        MakeButton(89, "Шифровка", "encrypt.png", "Загрузите ключевой файл", &TForm1::BitBtn3Click);
    BitBtn4 = MakeButton(170, "Дешифровка", "decrypt.png", "Без ключа дешифровка данных невозможна",
                         &TForm1::BitBtn4Click);
    BitBtn5 =
        MakeButton(251, "Справка", "help.png", "Информация о программе", &TForm1::BitBtn5Click);
    BitBtn3->setAcceptDrops(true);
    BitBtn4->setAcceptDrops(true);
    setTabOrder(BitBtn1, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, BitBtn5);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setAccessibleName(QStringLiteral("Резервная копия и папка ключа"));
    BackupItem = PopupMenu1->addAction(QStringLiteral("Сохранить резервную копию…"));
    KeyFolderItem = PopupMenu1->addAction(QStringLiteral("Открыть папку ключа"));
    connect(BackupItem, &QAction::triggered, this, [this] {
        platform::RunHandler(dialogs_, [this] {
            if (actions_ != nullptr) {
                actions_->BackUpKeyAndLog(this);
            }
        });
    });
    connect(KeyFolderItem, &QAction::triggered, this, [this] {
        platform::RunHandler(dialogs_, [this] {
            if (actions_ != nullptr) {
                actions_->OpenKeyFolder();
            }
        });
    });
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    state.programFolder = programFolder;
    const platform::ProgramFolders folders = platform::LocateFolders(state.programFolder);
    state.promptFolder = folders.prompts;
    state.dataFolder = folders.data;
    state.keyFilePath = Path(state.dataFolder.Bytes() + "/OrloBrimvault.key");
    state.logFilePath = Path(state.dataFolder.Bytes() + "/OrloBrimvault.log");
    // Qt's file dialogs remember the folders browsed: in the private data
    // folder, not in the user's shared settings.
    dialogs_.KeepSettingsIn(state.dataFolder);
    state.keyLoaded = false;
    PlayPrompt(MediaPlayer1, state.promptFolder, prompt::kStartUp);
    random.Init();
    state.keyObject = std::make_unique<KeyFile>(random);
    state.cipherObject = std::make_unique<Brimvault>();
    state.cipherObject->keyFile = state.keyObject.get();
    // No encryption or decryption may write over the files the program
    // itself reads: its key file, log and recordings, its executable.
    state.cipherObject->ownFiles = platform::ProtectedFiles::OfProgram(
        state.keyFilePath, state.logFilePath, state.promptFolder);
    // Temporaries a kill or a power cut left where the file system has no
    // unnamed files: removed once their process is gone.
    state.cipherObject->ownFiles.Pending().Sweep();
    for (SecretBytes& part : state.passPhraseParts) {
        part.clear();
    }
}

TForm1::~TForm1() {
    MediaPlayer1.Close();
}

QToolButton* TForm1::MakeButton(int left, const char* caption, const char* picture,
                                const char* hint, void (TForm1::*handler)(QObject*)) {
    auto* button = new QToolButton(this);
    button->setGeometry(left, 8, 75, 75);
    button->setText(QString::fromUtf8(caption));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(QIcon(QStringLiteral(":/pictures/") + QLatin1String(picture)));
    button->setIconSize(QSize(50, 50));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(this);
    connect(button, &QToolButton::clicked, this, [this, button, handler] {
        platform::RunHandler(dialogs_, [&] { (this->*handler)(button); });
    });
    return button;
}

std::vector<Path> TForm1::DroppedFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    std::vector<Path> files;
    for (const QUrl& url : data->urls()) {
        // Only this machine's files: "file://host/..." names another's.
        if (!url.isLocalFile() ||
            !(url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) {
            return {};
        }
        // The path's own bytes, from its escapes: a name that is no valid
        // text arrives escaped byte by byte, and would not survive as text.
        const Path file(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
        if (!platform::FileExists(file)) {
            return {};
        }
        files.push_back(file);
    }
    return files;
}

void TForm1::RunDropped(QToolButton* button, const std::vector<Path>& files) {
    // An action already under way (its dialog, box or long work) takes no
    // second one.
    if (ActionRunning() || QApplication::activeModalWidget() != nullptr || !button->isEnabled()) {
        return;
    }
    if (actions_ == nullptr) {
        return;
    }
    platform::RunHandler(dialogs_, [&] {
        if (button == BitBtn3) {
            actions_->EncryptFiles(files);
        } else {
            actions_->DecryptFiles(files);
        }
    });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (longWork_.CloseAfterWork(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::ShowPopupMenu(const QPoint& globalPos, bool fromKeyboard) {
    // Not while long work runs: one thing at a time.
    if (longWork_.Running()) {
        return;
    }
    platform::ExecMenu(*PopupMenu1, globalPos, fromKeyboard);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu opens at the button that has the focus.
    QWidget* focus = focusWidget();
    const QPoint at = event->reason() == QContextMenuEvent::Mouse || focus == nullptr
                          ? event->globalPos()
                          : focus->mapToGlobal(focus->rect().center());
    ShowPopupMenu(at, event->reason() != QContextMenuEvent::Mouse);
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTipChange) {
        // A button's hint is its description to a screen reader: tell it
        // when the Key action changes the hint.
        QAccessibleEvent changed(watched, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        return QWidget::eventFilter(watched, event);
    }
    const bool dropTarget = watched == BitBtn3 || watched == BitBtn4;
    if (dropTarget && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedFiles(drag->mimeData()).empty()) {
            drag->ignore();
        } else {
            drag->acceptProposedAction();
        }
        return true;
    }
    if (dropTarget && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<Path> files = DroppedFiles(drop->mimeData());
        if (files.empty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Run once the drop has been answered, so the program the file came
        // from is not held up by this action's dialogs.
        auto* button = static_cast<QToolButton*>(watched);
        QTimer::singleShot(0, this,
                           [this, button, files = std::move(files)] { RunDropped(button, files); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The two keys that open a context menu on every desktop.
        if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            if (auto* button = qobject_cast<QToolButton*>(watched)) {
                ShowPopupMenu(button->mapToGlobal(button->rect().center()), true);
                return true;
            }
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (auto* button = qobject_cast<QToolButton*>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    activateWindow();
}

bool TForm1::ActionRunning() const {
    return actions_ != nullptr && actions_->Running();
}

// The handlers keep the window's names for them and leave the work to the
// actions.

void TForm1::BitBtn1Click(QObject*) {
    if (actions_ != nullptr) {
        actions_->Key();
    }
}

void TForm1::BitBtn3Click(QObject*) {
    if (actions_ != nullptr) {
        actions_->Encrypt();
    }
}

void TForm1::BitBtn4Click(QObject*) {
    if (actions_ != nullptr) {
        actions_->Decrypt();
    }
}

void TForm1::BitBtn5Click(QObject*) {
    if (actions_ != nullptr) {
        actions_->Help();
    }
}

namespace {

// Names as the file system's own bytes.
std::vector<Path> PathsOf(const QStringList& files) {
    std::vector<Path> paths;
    paths.reserve(static_cast<size_t>(files.size()));
    for (const QString& file : files) {
        paths.emplace_back(QFile::encodeName(file).toStdString());
    }
    return paths;
}

}  // namespace

void TForm1::EncryptFiles(const QStringList& files) {
    if (actions_ != nullptr) {
        actions_->EncryptFiles(PathsOf(files));
    }
}

void TForm1::DecryptFiles(const QStringList& files) {
    if (actions_ != nullptr) {
        actions_->DecryptFiles(PathsOf(files));
    }
}

void TForm1::EncryptOrDecryptFiles(const QStringList& files) {
    if (actions_ != nullptr) {
        actions_->EncryptOrDecryptFiles(PathsOf(files));
    }
}
