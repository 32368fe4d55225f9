#include "platform/ui/Accessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/AccessibleInterfaces.hpp"

namespace platform {

namespace accessible {

namespace {

// The property of a label that holds the control it describes.
constexpr char kDescribes[] = "brimvaultDescribes";

// A label that says what another control means: a screen reader reads it
// with that control, and not again as loose text of its window (Orca reads a
// window's labels that relate to nothing when the window comes).
class DescribingLabel : public QAccessibleWidget {
public:
    explicit DescribingLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        auto* described = widget()->property(kDescribes).value<QObject*>();
        if ((match & QAccessible::Labelled) && described != nullptr) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(described)) {
                found.append({iface, QAccessible::Labelled});
            }
        }
        return found;
    }
};

}  // namespace

QAccessibleInterface* NewDescribingLabel(QLabel* label) {
    return label->property(kDescribes).isValid() ? new DescribingLabel(label) : nullptr;
}

void DescribeBy(QLabel* label, QObject* control) {
    label->setProperty(kDescribes, QVariant::fromValue<QObject*>(control));
    // An interface made before, when the label got its text, is Qt's
    // own: it goes, and the next one asked for is a describing one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made != nullptr && dynamic_cast<DescribingLabel*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace accessible

void ReadBoxFromItsButton(QMessageBox& box) {
    QPushButton* button = box.defaultButton();
    if (button == nullptr) {
        return;
    }
    QStringList text{box.text()};
    if (!box.informativeText().isEmpty()) {
        text << box.informativeText();
    }
    button->setAccessibleDescription(text.join(u'\n'));
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QLatin1String(name));
        if (label == nullptr) {
            continue;
        }
        accessible::DescribeBy(label, button);
    }
}

}  // namespace platform
