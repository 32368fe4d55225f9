#include "platform/ui/AccessibleInterfaces.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "platform/ui/Accessibility.hpp"

// The program's own controls and the application as a screen reader should
// see them, and the factory that hands out every interface of the program.

namespace platform::accessible {

namespace {

// LinkLabel as a link: named by its text, pressed like a button.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Label()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            emit Label()->activated();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    LinkLabel* Label() const { return static_cast<LinkLabel*>(widget()); }
};

// The bar's value as a number for the screen reader's own percentage, and
// its words as the value's text.
class AccessibleWordedBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleWordedBar(WordedProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            if (!Bar()->ToldWords().isEmpty()) {
                return Bar()->ToldWords();
            }
            const qint64 span = qint64(Bar()->maximum()) - Bar()->minimum();
            return span <= 0 ? QString()
                             : QString::number((qint64(Bar()->ToldValue()) - Bar()->minimum()) *
                                               100 / span) +
                                   u'%';
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Bar()->ToldValue(); }
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    WordedProgressBar* Bar() const { return static_cast<WordedProgressBar*>(widget()); }
};

// The application as Qt presents it, with its popup menus that show now
// among its children. Qt names the application as a popup menu's parent but
// leaves the menu out of its children; a screen reader takes an object
// missing from its parent's children as gone, and so never says the menu's
// name and role when the focus moves into it.
class ApplicationWithMenus : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(Menus().size());
    }

    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleApplication::childCount();
        if (index < own) {
            return QAccessibleApplication::child(index);
        }
        const QList<QMenu*> menus = Menus();
        return index - own < menus.size()
                   ? QAccessible::queryAccessibleInterface(menus[index - own])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child != nullptr && qobject_cast<QMenu*>(child->object()) != nullptr) {
            const auto found = Menus().indexOf(static_cast<QMenu*>(child->object()));
            return found < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(found);
        }
        return QAccessibleApplication::indexOfChild(child);
    }

private:
    // The menus open now that are no other menu's submenu.
    static QList<QMenu*> Menus() {
        QList<QMenu*> menus;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(window);
            if (menu == nullptr || !menu->isVisible()) {
                continue;
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
            QAccessibleInterface* parent = iface != nullptr ? iface->parent() : nullptr;
            if (parent != nullptr && parent->object() == qApp) {
                menus.append(menu);
            }
        }
        return menus;
    }
};

}  // namespace

QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
    if (object != nullptr && object == qApp && className == QLatin1String("QApplication")) {
        return new ApplicationWithMenus;
    }
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("QComboBox")) {
        return NewLabelledComboBox(static_cast<QComboBox*>(object));
    }
    if (className == QLatin1String("QLineEdit")) {
        return NewLineEdit(static_cast<QLineEdit*>(object));
    }
    if (className == QLatin1String("QLabel")) {
        if (QAccessibleInterface* label = NewDescribingLabel(static_cast<QLabel*>(object))) {
            return label;
        }
    }
    if (className == QLatin1String(SpokenNotice::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    }
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new AccessibleLink(static_cast<LinkLabel*>(object));
    }
    if (className == QLatin1String(WordedProgressBar::staticMetaObject.className())) {
        return new AccessibleWordedBar(static_cast<WordedProgressBar*>(object));
    }
    // A plain widget made a window (the main window) is a frame to a screen
    // reader, which then speaks its title when it becomes active, rather
    // than an anonymous filler.
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QWidget") && widget->isWindow() &&
        widget->windowType() == Qt::Window) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

void ForgetQtApplicationInterface() {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
    if (made != nullptr && dynamic_cast<ApplicationWithMenus*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace platform::accessible
