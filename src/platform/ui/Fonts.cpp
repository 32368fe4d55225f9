#include "platform/ui/Fonts.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

namespace platform {

namespace {

// Below this a text is no longer comfortably read; a text that still does not
// fit stays cut rather than becoming unreadable.
constexpr int kSmallestPixelSize = 8;

// The left end of the nearest sibling that starts right of `widget`'s left
// edge and shares some of its rows: the text must end before it.
int RightLimit(const QWidget& widget) {
    const QRect own = widget.geometry();
    int limit = own.right() + 1;
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr) {
        return limit;
    }
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling == nullptr || sibling == &widget || sibling->isWindow()) {
            continue;
        }
        const QRect other = sibling->geometry();
        const bool sharesRows = other.top() <= own.bottom() && own.top() <= other.bottom();
        if (sharesRows && other.left() > own.left() && other.left() < limit) {
            limit = other.left();
        }
    }
    return limit;
}

// How far right of the widget's left edge its text ends, and how far it may.
struct TextExtent {
    int needed = 0;
    int available = 0;
};

TextExtent MeasureLabel(const QLabel& label) {
    const int available = RightLimit(label) - label.x();
    if (label.wordWrap()) {
        const int width = std::min(available, label.width());
        const bool tallEnough = label.heightForWidth(width) <= label.height();
        return {tallEnough ? 0 : available + 1, available};
    }
    const QRect contents = label.contentsRect();
    const int text = label.fontMetrics().horizontalAdvance(label.text());
    return {contents.left() + text + label.margin(), available};
}

TextExtent MeasureButton(const QAbstractButton& button) {
    const int available = RightLimit(button) - button.x();
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    if (qobject_cast<const QCheckBox*>(&button) != nullptr ||
        qobject_cast<const QRadioButton*>(&button) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(&button);
        const QRect contents =
            button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
        return {contents.left() + text, std::min(available, button.width())};
    }
    const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    if (qobject_cast<const QToolButton*>(&button) != nullptr) {
        // Centred under its picture inside the frame, elided when longer.
        return {text + 2 * frame, std::min(available, button.width())};
    }
    // A push button: its text centred inside the bevel.
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    return {text + 2 * margin, std::min(available, button.width())};
}

TextExtent Measure(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget);
        label != nullptr && !label->text().isEmpty() && label->textFormat() != Qt::RichText) {
        return MeasureLabel(*label);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        button != nullptr && !button->text().isEmpty()) {
        return MeasureButton(*button);
    }
    return {};
}

}  // namespace

void RegisterWindowsFonts() {
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (QFile::exists(path)) {
            QFontDatabase::addApplicationFont(path);
        }
    }
    // Where fonts-wine is missing: faces close to Tahoma's width first, the
    // condensed DejaVu before the wide one fontconfig would pick.
    const QStringList narrow = {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrow);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
}

bool TextFits(const QWidget& widget) {
    // A text never shown (a label only a screen reader reads) needs no room.
    if (!widget.isWindow() && !widget.isVisibleTo(widget.window())) {
        return true;
    }
    const TextExtent extent = Measure(widget);
    return extent.needed <= extent.available;
}

void FitTexts(QWidget& window) {
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        while (!TextFits(*widget) && font.pixelSize() > kSmallestPixelSize) {
            font.setPixelSize(font.pixelSize() - 1);
            widget->setFont(font);
        }
        // A label sized to its text in a wider face would lie over the
        // control beside it and take its clicks.
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->wordWrap()) {
            const int limit = RightLimit(*label) - label->x();
            if (label->width() > limit) {
                label->resize(limit, label->height());
            }
        }
    }
}

}  // namespace platform
