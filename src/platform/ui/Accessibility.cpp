#include "platform/ui/Accessibility.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <utility>

namespace platform {

namespace {

// A drop-down list as a screen reader should hear it: named by its label
// (Qt on Linux names it by the choice it shows, which says nothing about
// what is being chosen), with that choice as its value. Children and
// actions are those of Qt's own drop-down list.
// Its text (what Orca reads as a drop-down list's value when the list has no
// selection interface) and, unless set otherwise, its description are the
// choice too; a changed description is what a screen reader speaks when the
// choice changes under the focus.
class LabelledComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = QAccessibleWidget::text(t);  // own name, else the label's
                return name.isEmpty() ? Choice() : name;
            }
            case QAccessible::Value:
                return Choice();
            case QAccessible::Description: {
                const QString description = QAccessibleWidget::text(t);
                return description.isEmpty() ? Choice() : description;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // The choice as read-only text, one run without attributes.
    QString text(int startOffset, int endOffset) const override {
        return Choice().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Choice().size()); }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

    int childCount() const override { return Box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(Box()->view());
        }
        if (index == 1 && Box()->isEditable()) {
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        }
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        if (child->object() == Box()->view()) {
            return 0;
        }
        if (Box()->isEditable() && child->object() == Box()->lineEdit()) {
            return 1;
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        return Box()->isEditable() ? child(1) : nullptr;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (Box()->view()->isVisible()) {
                Box()->hidePopup();
            } else {
                Box()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
    QString Choice() const {
        return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    }
};

// What a masked edit shows in place of `text`: one mask character for each
// character, nothing for an edit that shows nothing.
QString MaskedText(const QLineEdit* edit, const QString& text) {
    if (edit->echoMode() == QLineEdit::NoEcho) {
        return {};
    }
    const QChar mask(
        edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), mask);
}

// A one-line edit as Qt presents it, except that its text is one run without
// attributes from start to end: Qt reports an empty run at each offset, and
// a screen reader then drops the last character of what it reads. A masked
// edit reads as what it shows, its length in mask characters: Qt's reads as
// no text at all, and a screen reader then calls a field that holds a phrase
// empty as the caret moves in it.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLineEdit(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Readable();
        }
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            Edit()->setText(text);
        } else {
            QAccessibleWidget::setText(t, text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !Edit()->isReadOnly();
        state.passwordEdit = Masked();
        state.selectableText = true;
        return state;
    }

    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset) {
            return {};
        }
        return Readable().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Readable().size()); }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Masked, the text has no words: it reads as one run, not as words of
    // mask characters.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return QAccessibleTextInterface::textBeforeOffset(At(offset), Boundary(boundary),
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return QAccessibleTextInterface::textAfterOffset(At(offset), Boundary(boundary),
                                                         startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(At(offset), Boundary(boundary), startOffset,
                                                      endOffset);
    }

    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *startOffset = Edit()->selectionStart();
            *endOffset = Edit()->selectionEnd();
        }
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0) {
            Edit()->deselect();
        }
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0) {
            Edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) {
            return {};
        }
        // The caret's place at the offset, one character wide.
        const QString text = Edit()->displayText();
        const QFontMetrics metrics(Edit()->font());
        const QRect contents = Edit()->contentsRect();
        const int left = contents.left() + Edit()->textMargins().left() +
                         metrics.horizontalAdvance(text.left(offset));
        QRect rect(left, contents.top(), metrics.horizontalAdvance(text.at(offset)),
                   metrics.height());
        rect.moveTo(Edit()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Edit()->setCursorPosition(endIndex);
        Edit()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override {
        Edit()->setText(Edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        Edit()->setText(Edit()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Edit()->setText(Edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    bool Masked() const { return Edit()->echoMode() != QLineEdit::Normal; }
    QString Readable() const {
        return Masked() ? MaskedText(Edit(), Edit()->text()) : Edit()->text();
    }
    QAccessible::TextBoundaryType Boundary(QAccessible::TextBoundaryType boundary) const {
        return Masked() && (boundary == QAccessible::WordBoundary ||
                            boundary == QAccessible::SentenceBoundary)
                   ? QAccessible::LineBoundary
                   : boundary;
    }
    int At(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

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

QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
    if (object != nullptr && object == qApp && className == QLatin1String("QApplication")) {
        return new ApplicationWithMenus;
    }
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("QComboBox")) {
        return new LabelledComboBox(static_cast<QComboBox*>(object));
    }
    if (className == QLatin1String("QLineEdit")) {
        return new AccessibleLineEdit(static_cast<QLineEdit*>(object));
    }
    if (className == QLatin1String("QLabel") && object->property(kDescribes).isValid()) {
        return new DescribingLabel(static_cast<QLabel*>(object));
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

bool IsActivationKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space);
}

// The property of a control that counts the QuietTextChanges holding it.
constexpr char kQuiet[] = "brimvaultQuietTextChanges";

bool IsTextChange(QAccessible::Event type) {
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

// Stands between Qt's accessibility events and the platform's bridge, with
// what it remembers from one event to the next. One lives as long as the
// application, its child, from the first UseAccessibleControls.
class EventFilter : public QObject {
public:
    // Installs the filter, once, and keeps it in front of an update handler
    // installed since.
    static void Install() {
        if (installed_ == nullptr) {
            installed_ = new EventFilter(qApp);
        }
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Filter);
        if (previous != &Filter) {
            installed_->next_ = previous;
        }
    }

    ~EventFilter() override {
        QAccessible::installUpdateHandler(next_);
        installed_ = nullptr;
    }

private:
    explicit EventFilter(QObject* application) : QObject(application) {
        setObjectName(QStringLiteral("AccessibleEventFilter"));
        // Factories installed later are asked first, so these come before Qt's.
        QAccessible::installFactory(&AccessibleControl);
        // The application's interface may have been made before, by Qt: it
        // goes, and the next one asked for is the program's.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
        if (made != nullptr && dynamic_cast<ApplicationWithMenus*>(made) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }

    // Qt calls its update handler as a plain function, which reaches the
    // filter through this: the one filter there is, or none once the
    // application has gone.
    static EventFilter* installed_;

    static void Filter(QAccessibleEvent* event) {
        if (installed_ != nullptr) {
            installed_->Pass(event);
        }
    }

    // Hands the event on: to the handler that was there before the filter,
    // else to the platform's bridge, which is what updateAccessibility calls
    // when no handler is installed.
    void Forward(QAccessibleEvent* event) {
        if (next_ != nullptr) {
            next_(event);
            return;
        }
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&Filter);
    }

    // Qt puts the typed and deleted characters of a masked edit into its text
    // events, and a screen reader speaks them; the events go on with each
    // character replaced by the mask (nothing for an edit that shows nothing).
    // The program's own quiet rewrites send no text or caret event at all.
    void Pass(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        QObject* object = event->object();
        // An edit entered by Tab selects its text before Qt tells that it has
        // the focus: a screen reader reads that selection as a bare value and
        // then the edit with its name and value again, two different values
        // when a timer rewrote it in between. The focus event says it all.
        if (type == QAccessible::Focus) {
            lastFocus_ = object;
        } else if ((type == QAccessible::TextSelectionChanged ||
                    type == QAccessible::TextCaretMoved) &&
                   object != lastFocus_ && object == QApplication::focusWidget() &&
                   qobject_cast<QLineEdit*>(object) != nullptr) {
            return;
        }
        if ((IsTextChange(type) || type == QAccessible::TextCaretMoved ||
             type == QAccessible::TextSelectionChanged) &&
            object != nullptr && object->property(kQuiet).isValid()) {
            return;
        }
        // A told bar speaks only what it was told; Qt's own event at each step of
        // the bar carries a value not told yet.
        if (type == QAccessible::ValueChanged) {
            if (const auto* bar = qobject_cast<const WordedProgressBar*>(object);
                bar != nullptr &&
                static_cast<QAccessibleValueChangeEvent*>(event)->value() != bar->ToldValue()) {
                return;
            }
        }
        auto* edit = qobject_cast<QLineEdit*>(object);
        if (edit == nullptr || edit->echoMode() == QLineEdit::Normal || !IsTextChange(type)) {
            Forward(event);
            return;
        }
        const auto masked = [edit](const QString& text) { return MaskedText(edit, text); };
        if (type == QAccessible::TextInserted) {
            auto* change = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent safe(object, change->changePosition(),
                                            masked(change->textInserted()));
            Forward(&safe);
        } else if (type == QAccessible::TextRemoved) {
            auto* change = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent safe(object, change->changePosition(),
                                            masked(change->textRemoved()));
            Forward(&safe);
        } else {
            auto* change = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent safe(object, change->changePosition(),
                                            masked(change->textRemoved()),
                                            masked(change->textInserted()));
            Forward(&safe);
        }
    }

    QAccessible::UpdateHandler next_ = nullptr;
    // What the last focus event that passed was about.
    QPointer<QObject> lastFocus_;
};

EventFilter* EventFilter::installed_ = nullptr;

// Puts a control's own description back when it next gets the focus, or
// loses it if it has it now.
class DescriptionReset : public QObject {
public:
    DescriptionReset(QWidget* control, QString description)
        : QObject(control),
          description_(std::move(description)),
          until_(control->hasFocus() ? QEvent::FocusOut : QEvent::FocusIn) {
        setObjectName(QStringLiteral("DescriptionReset"));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == until_ && watched == parent()) {
            static_cast<QWidget*>(watched)->setAccessibleDescription(description_);
            watched->removeEventFilter(this);
            setObjectName(QString());  // a new announcement before the deletion makes its own
            deleteLater();
        }
        return false;
    }

private:
    QString description_;
    QEvent::Type until_;
};

}  // namespace

void UseAccessibleControls() {
    EventFilter::Install();
}

QuietTextChanges::QuietTextChanges(std::initializer_list<QObject*> controls) : controls_(controls) {
    for (QObject* control : controls_) {
        control->setProperty(kQuiet, control->property(kQuiet).toInt() + 1);
    }
}

QuietTextChanges::~QuietTextChanges() {
    for (QObject* control : controls_) {
        const int holding = control->property(kQuiet).toInt() - 1;
        control->setProperty(kQuiet, holding == 0 ? QVariant() : QVariant(holding));
    }
}

void AnnounceChoices(QComboBox* box) {
    const auto follow = [box](int index) {
        if (QItemSelectionModel* selection = box->view()->selectionModel()) {
            const QModelIndex item =
                box->model()->index(index, box->modelColumn(), box->rootModelIndex());
            selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        }
        if (box->accessibleDescription().isEmpty()) {
            QAccessibleEvent changed(box, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    };
    QObject::connect(box, &QComboBox::currentIndexChanged, box, follow);
    follow(box->currentIndex());
}

void AnnounceOnce(QWidget* control, const QString& text) {
    if (control->findChild<QObject*>(QStringLiteral("DescriptionReset"),
                                     Qt::FindDirectChildrenOnly) == nullptr) {
        new DescriptionReset(control, control->accessibleDescription());
    }
    control->setAccessibleDescription(text);
}

QAction* ExecMenu(QMenu& menu, const QPoint& at, bool fromKeyboard) {
    const auto tellFocus = [](QObject* on) {
        QAccessibleEvent focus(on, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    };
    if (fromKeyboard) {
        QTimer::singleShot(0, &menu, [&menu, tellFocus] {
            if (menu.isVisible() && menu.activeAction() == nullptr) {
                tellFocus(&menu);
            }
        });
    }
    QAction* chosen = menu.exec(at);
    if (QWidget* focus = QApplication::focusWidget()) {
        tellFocus(focus);
    }
    return chosen;
}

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
        label->setProperty(kDescribes, QVariant::fromValue<QObject*>(button));
        // An interface made before, when the label got its text, is Qt's
        // own: it goes, and the next one asked for is a describing one.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
        if (made != nullptr && dynamic_cast<DescribingLabel*>(made) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SpokenNotice"));
    setGeometry(0, 0, 0, 0);
    hide();
}

void SpokenNotice::Say(const QString& text) {
    hide();
    setAccessibleName(text);
    show();
}

void WordedProgressBar::Tell(const QString& words) {
    const int previous = ToldValue();
    const QString previousWords = std::exchange(toldWords_, words);
    toldValue_ = value();
    if (*toldValue_ != previous || toldWords_ != previousWords) {
        QAccessibleValueChangeEvent changed(this, *toldValue_);
        QAccessible::updateAccessibility(&changed);
    }
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Tab reaches the link; a click opens it and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (IsActivationKey(event)) {
        event->accept();
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(backgroundRole());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

// The one window on the screen, if there is exactly one.
QWidget* OnlyVisibleWindow() {
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() &&
            (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)) {
            if (found != nullptr) {
                return nullptr;
            }
            found = widget;
        }
    }
    return found;
}

ModalFocusReturn::ModalFocusReturn(QWidget* owner) {
    // The active window, unless it has just closed (one modal window right
    // after another) and the activation has not moved on yet: then the
    // owner's window, or the only window left on the screen.
    QWidget* active = QApplication::activeWindow();
    window_ = active != nullptr && active->isVisible() ? active
              : owner != nullptr                       ? owner->window()
                                                       : OnlyVisibleWindow();
    focus_ = window_ != nullptr ? window_->focusWidget() : nullptr;
}

ModalFocusReturn::~ModalFocusReturn() {
    // Another modal window still open above it keeps the focus.
    const QWidget* modal = QApplication::activeModalWidget();
    if (window_ == nullptr || !window_->isVisible() || (modal != nullptr && modal != window_)) {
        return;
    }
    if (focus_ != nullptr && focus_->window() == window_ && focus_->isVisible() &&
        focus_->isEnabled()) {
        focus_->setFocus(Qt::ActiveWindowFocusReason);
    }
    window_->activateWindow();
}

}  // namespace platform
