#include "dialogs/Unit2.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "dialogs/DialogFrame.hpp"
#include "platform/ui/Accessibility.hpp"
#include "platform/ui/CodePage1251.hpp"
#include "platform/ui/RunHandler.hpp"
#include "state/AppState.hpp"

TForm2::TForm2(AppState& state, platform::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Парольная фраза"));
    SetUpFixedDialog(*this, 241, 259);
    // Before the edits exist: their typing reaches a screen reader masked.
    platform::UseAccessibleControls();
    // The mask is an asterisk everywhere, whatever the desktop style would draw.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    Label1 = new QLabel(QStringLiteral("Введите парольную фразу (регистр важен)"), this);
    Label1->setGeometry(8, 8, 223, 13);

    // Created in tab order, so the focus chain is Edit1 ... Edit6, CheckBox1, Button1.
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6};
    int top = 38;
    int part = 1;
    for (QLineEdit** edit : edits) {
        *edit = new QLineEdit(this);
        (*edit)->setGeometry(40, top, 169, 21);
        (*edit)->setMaxLength(std::numeric_limits<int>::max());
        // The six fields look alike; a screen reader tells them apart by name.
        (*edit)->setAccessibleName(QStringLiteral("Часть %1 парольной фразы").arg(part++));
        SelectAllOnFocusWhileHidden(**edit);
        top += 27;
    }

    CheckBox1 = new QCheckBox(QStringLiteral("Показать текст"), this);
    CheckBox1->setGeometry(72, 200, 97, 17);
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { platform::RunHandler(dialogs_, [this] { CheckBox1Click(CheckBox1); }); });

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(80, 223, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setFocusPolicy(Qt::StrongFocus);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::RunHandler(dialogs_, [this] { Button1Click(Button1); }); });

    QWidget* order[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, CheckBox1, Button1};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    // A screen reader's "where am I" reads a field's label rather than its
    // name: each field has one, never shown (made last, out of the way of
    // the focus chain).
    for (QLineEdit* edit : Edits()) {
        auto* label = new QLabel(edit->accessibleName(), this);
        label->setBuddy(edit);
        label->hide();
    }

    SetPasswordChar(true);
}

void TForm2::SetPasswordChar(bool masked) {
    for (QLineEdit* edit : Edits()) {
        edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    }
}

void TForm2::CheckBox1Click(QObject*) {
    SetPasswordChar(!CheckBox1->isChecked());
}

void TForm2::Button1Click(QObject*) {
    AppState& state = state_;
    const auto edits = Edits();
    for (size_t i = 0; i < edits.size(); ++i) {
        state.passPhraseParts[i] = platform::ToCodePage1251(edits[i]->text());
    }
    state.passPhraseConfirmed = true;
    close();
}

void TForm2::AskToRepeat(bool repeat) {
    setWindowTitle(repeat ? QStringLiteral("Повтор парольной фразы")
                          : QStringLiteral("Парольная фраза"));
    Label1->setText(repeat ? QStringLiteral("Повторите парольную фразу")
                           : QStringLiteral("Введите парольную фразу (регистр важен)"));
    if (repeat) {
        for (QLineEdit* edit : Edits()) {
            edit->clear();
        }
    }
}

void TForm2::showEvent(QShowEvent* event) {
    Edit1->setFocus();
    // Selected before any key can reach it: what is typed replaces a hidden
    // text left from the last showing.
    if (Edit1->echoMode() != QLineEdit::Normal) {
        Edit1->selectAll();
    }
    QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (!HandleKeyWithoutDefaultButton(*this, event)) {
        QDialog::keyPressEvent(event);
    }
}
