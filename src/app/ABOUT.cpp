#include "app/ABOUT.hpp"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "platform/ui/Accessibility.hpp"
#include "platform/ui/WebLink.hpp"

namespace {
// The maker's site. The .example name is reserved and reaches no one else's
// server; it stays until the product has a public home of its own.
constexpr char kSite[] = "https://orlobrimvault.example";
}  // namespace

QUrl TAboutBox::ProductUpdateAddress() {
    return QUrl(QString::fromLatin1(kSite) +
                QStringLiteral("/products_update.php?PRODUCT_NAME=OrloBrimvault&VERSION=1.0"));
}

TAboutBox::TAboutBox(platform::WebLink& webLink, QWidget* parent)
    : QDialog(parent), webLink_(webLink) {
    platform::UseAccessibleControls();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 213);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 100, 79);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/about.png")));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(QStringLiteral("Orlo Brimvault"));

    ProductName = new QLabel(QStringLiteral("Orlo Brimvault"), Panel1);
    ProductName->setGeometry(128, 29, 82, 13);
    ProductName->adjustSize();
    Version = new QLabel(QStringLiteral("Версия 1.0"), Panel1);
    Version->setGeometry(128, 56, 55, 13);
    Version->adjustSize();
    Notice = new QLabel(QStringLiteral("© 2026 Orlo Brimvault. Все права защищены."), Panel1);
    Notice->setGeometry(8, 104, 240, 13);

    // A link for the keyboard and for screen readers too: Tab reaches it
    // after "OK", Enter or Space opens it.
    Comments = new platform::LinkLabel(QString::fromLatin1(kSite).mid(8), Panel1);
    Comments->setGeometry(8, 128, 107, 13);
    Comments->adjustSize();
    Comments->setWordWrap(true);
    Comments->setForegroundRole(QPalette::Highlight);
    connect(Comments, &platform::LinkLabel::activated, this, [this] { CommentsClick(Comments); });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(OKButton, Comments);

    // A screen reader announcing the box reads its description, but skips
    // short labels in a dialog: the name, version and copyright go here too.
    setAccessibleDescription(ProductName->text() + QStringLiteral(". ") + Version->text() +
                             QStringLiteral(". ") + Notice->text());

    // Beside the link, inside the panel: the box keeps its size and its
    // other controls their places. The caption is short for the room; the
    // tooltip and a screen reader give the command's full name.
    BackupButton = new QPushButton(QStringLiteral("Резервная копия…"), Panel1);
    BackupButton->setGeometry(150, 124, 123, 23);
    BackupButton->setAutoDefault(false);
    BackupButton->setToolTip(QStringLiteral("Сохранить резервную копию…"));
    BackupButton->setAccessibleName(QStringLiteral("Сохранить резервную копию…"));
    BackupButton->setAccessibleDescription(
        QStringLiteral("Записать ключевой файл и лог-файл в выбранную папку и проверить"));
    setTabOrder(Comments, BackupButton);
}

void TAboutBox::showEvent(QShowEvent* event) {
    OKButton->setFocus();
    QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::CommentsClick(QObject*) {
    webLink_.OpenUrl(ProductUpdateAddress());
}
