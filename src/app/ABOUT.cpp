#include "app/ABOUT.hpp"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "platform/ui/Ui.hpp"

TAboutBox* AboutBox = nullptr;

namespace {
// The maker's site. The .example name is reserved and reaches no one else's
// server; it stays until the product has a public home of its own.
constexpr char kSite[] = "https://orlobrimvault.example";
}  // namespace

QUrl TAboutBox::ProductUpdateAddress() {
    return QUrl(QString::fromLatin1(kSite) +
                QStringLiteral("/products_update.php?PRODUCT_NAME=OrloBrimvault&VERSION=1.0"));
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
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

    ProductName = new QLabel(QStringLiteral("Orlo Brimvault"), Panel1);
    ProductName->setGeometry(128, 29, 82, 13);
    ProductName->adjustSize();
    Version = new QLabel(QStringLiteral("Версия 1.0"), Panel1);
    Version->setGeometry(128, 56, 55, 13);
    Version->adjustSize();
    Notice = new QLabel(QStringLiteral("© 2026 Orlo Brimvault. Все права защищены."), Panel1);
    Notice->setGeometry(8, 104, 240, 13);

    Comments = new QLabel(QString::fromLatin1(kSite).mid(8), Panel1);
    Comments->setGeometry(8, 128, 107, 13);
    Comments->adjustSize();
    Comments->setWordWrap(true);
    Comments->setCursor(Qt::PointingHandCursor);
    Comments->setForegroundRole(QPalette::Highlight);
    Comments->installEventFilter(this);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Comments && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        CommentsClick(Comments);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::CommentsClick(QObject*) {
    platform::CurrentUi().OpenUrl(ProductUpdateAddress());
}
