#include "dialogs/Unit3.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "base/DecimalText.hpp"
#include "dialogs/DialogFrame.hpp"
#include "key/Random.hpp"
#include "platform/ui/Accessibility.hpp"
#include "platform/ui/LongWork.hpp"
#include "platform/ui/RunHandler.hpp"
#include "state/AppState.hpp"

namespace {

// An edit's text as a number: white space, sign, digits with 32-bit
// wrap-around, anything after the digits ignored, no digits read as 0.
int32_t NumberIn(const QLineEdit* edit) {
    return static_cast<int32_t>(ReadWrapped<uint32_t>(edit->text().toStdString()));
}

// One preset row: each value is base + r mod span for a draw r of its own.
struct Preset {
    uint32_t countBase, countSpan;
    uint32_t sizeBase, sizeSpan;
    uint32_t percentBase, percentSpan;
};
constexpr Preset kPresets[] = {
    {10, 6, 100000, 900000, 10, 80},      // Простая
    {20, 6, 1000000, 4000000, 10, 80},    // Улучшенная
    {30, 21, 5000000, 15000000, 10, 80},  // Максимальная
};

// Qt's styles keep a wider margin beside the arrow than a Windows drop-down
// list, and at 97 pixels "Максимальная" would lose its last letter. The text
// field reaches to just inside the arrow's area instead.
class RoomyComboStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField &&
            option->direction == Qt::LeftToRight) {
            const QRect arrow =
                QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
            rect.setLeft(option->rect.left() + 2);
            rect.setRight(std::max(rect.right(), arrow.left() + 2));
        }
        return rect;
    }
};

QLabel* MakeLabel(const char* text, int top, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->move(8, top);
    label->adjustSize();
    return label;
}

}  // namespace

TForm3::TForm3(AppState& state, platform::Dialogs& dialogs,
               const platform::LongWorkStatus& longWork, RandomSource& random, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), longWork_(longWork), random_(random) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Создание ключевого файла"));
    SetUpFixedDialog(*this, 263, 156);
    platform::UseAccessibleControls();

    // Created in tab order: Button1, ComboBox1, Edit1, Edit2, Edit3.
    MakeButtonAndSchemes();
    MakeEdits();
    MakeLabels();

    ComboBox1->setCurrentIndex(kSimple);
    platform::AnnounceChoices(ComboBox1);

    // Ticks from creation to exit, shown or hidden, in any event loop of the
    // user-interface thread, modal waits included.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this,
            [this] { platform::RunHandler(dialogs_, [this] { Timer1Timer(Timer1); }); });
    Timer1->start();
}

void TForm3::MakeButtonAndSchemes() {
    Button1 = new QPushButton(QStringLiteral("Создать"), this);
    Button1->setGeometry(88, 123, 75, 25);
    Button1->setAutoDefault(false);
    // A click must take the focus, so that an edit's exit handler runs first.
    Button1->setFocusPolicy(Qt::StrongFocus);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::RunHandler(dialogs_, [this] { Button1Click(Button1); }); });

    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    ComboBox1->setGeometry(152, 8, 97, 21);
    ComboBox1->addItems({QStringLiteral("Простая"), QStringLiteral("Улучшенная"),
                         QStringLiteral("Максимальная"), QStringLiteral("Ручная")});
    // Made after the list, so that the list goes first when the form is destroyed.
    auto* comboStyle = new RoomyComboStyle;
    comboStyle->setParent(this);
    ComboBox1->setStyle(comboStyle);
}

void TForm3::MakeEdits() {
    struct EditPlace {
        QLineEdit** edit;
        int top;
        const char* hint;
    };
    const EditPlace edits[] = {
        {&Edit1, 35,
         "Может принимать значение от 10 до 100, чем больше значение, тем меньше скорость "
         "шифровки/дешифровки"},
        {&Edit2, 62, "Может принимать значение от 10000 до 100000000"},
        {&Edit3, 89, "Может быть от 10 до 90"},
    };
    for (const EditPlace& place : edits) {
        *place.edit = new QLineEdit(this);
        (*place.edit)->setGeometry(152, place.top, 97, 21);
        (*place.edit)->setToolTip(QString::fromUtf8(place.hint));
        (*place.edit)->installEventFilter(this);
    }
    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
}

void TForm3::MakeLabels() {
    Label1 = MakeLabel("Схема", 8, this);
    Label2 = MakeLabel("Количество ключей", 38, this);
    Label3 = MakeLabel("Размер ключевого файла", 65, this);
    Label4 = MakeLabel("% включенных битов", 92, this);
    // Each label names the control on its row for a screen reader.
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
}

void TForm3::Timer1Timer(QObject*) {
    // The source is safe to share with long work's thread; a tick during
    // the work is still lost, as it was when the work held the window's
    // thread, so a key's generation draws one unbroken run.
    if (longWork_.Running()) {
        return;
    }
    const int scheme = ComboBox1->currentIndex();
    if (scheme < kSimple || scheme > kMaximal) {
        return;
    }
    const Preset& preset = kPresets[scheme];
    // What the timer writes is shown and can be read, but a screen reader
    // would speak every rewrite of the focused edit, twice a second.
    const platform::QuietTextChanges quiet{Edit1, Edit2, Edit3};
    // Three draws, always in this order: key count, key-file size, percentage.
    Edit1->setText(QString::number(preset.countBase + random_.Draw() % preset.countSpan));
    Edit2->setText(QString::number(preset.sizeBase + random_.Draw() % preset.sizeSpan));
    Edit3->setText(QString::number(preset.percentBase + random_.Draw() % preset.percentSpan));
}

void TForm3::BoundEdit(QLineEdit* edit, int32_t lower, int32_t upper) {
    // Manual first, every time: from now on the timer leaves the edits alone.
    ComboBox1->setCurrentIndex(kManual);
    const int32_t value = NumberIn(edit);
    if (value < lower || value > upper) {
        const QString bound = QString::number(value < lower ? lower : upper);
        {
            // Said once as a whole below, rather than echoed as a text change.
            const platform::QuietTextChanges quiet{edit};
            edit->setText(bound);
        }
        // Said by the control the focus is moving to: a screen reader speaks
        // a description of the control it is on, and no longer of this edit.
        const QString note =
            QString::fromUtf8("Значение вне допустимых пределов, установлено %1").arg(bound);
        QTimer::singleShot(0, edit, [edit, note] {
            QWidget* focus = QApplication::focusWidget();
            platform::AnnounceOnce(
                focus != nullptr && focus->window() == edit->window() ? focus : edit, note);
        });
    }
}

void TForm3::Edit1Exit(QObject*) {
    BoundEdit(Edit1, 10, 100);
}

void TForm3::Edit2Exit(QObject*) {
    BoundEdit(Edit2, 10000, 100000000);
}

void TForm3::Edit3Exit(QObject*) {
    BoundEdit(Edit3, 10, 90);
}

void TForm3::Button1Click(QObject*) {
    AppState& state = state_;
    state.requestedKeyCount = NumberIn(Edit1);
    state.requestedKeyFileSize = NumberIn(Edit2);
    state.requestedSetBitPercentage = NumberIn(Edit3);
    close();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // The focus has left the edit for another control. A popup (the edit's
    // own menu) or another window taking the focus leaves it where it is.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            ExitEdit(watched);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::ExitEdit(const QObject* edit) {
    if (edit == Edit1) {
        Edit1Exit(Edit1);
    } else if (edit == Edit2) {
        Edit2Exit(Edit2);
    } else if (edit == Edit3) {
        Edit3Exit(Edit3);
    }
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    if (!HandleKeyWithoutDefaultButton(*this, event)) {
        QDialog::keyPressEvent(event);
    }
}
