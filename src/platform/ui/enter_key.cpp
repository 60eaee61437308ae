#include "platform/ui/enter_key.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

namespace pdv::platform::ui {

namespace {

constexpr const char* kKeepsEnter = "pdvKeepsEnter";

// QObject::isSignalConnected is protected; named through a class of our own it gives a pointer to
// QObject's member, which any object can be asked through.
struct SignalProbe : QObject {
    static bool connected(const QObject& object, const QMetaMethod& signal) {
        constexpr auto probe = &SignalProbe::isSignalConnected;
        return (object.*probe)(signal);
    }
};

bool isEnter(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The control a key press is meant for: the line edit inside a combo box or a spin box stands
// for its box.
QWidget* controlOf(QWidget* receiver) {
    if (qobject_cast<QLineEdit*>(receiver)) {
        QWidget* box = receiver->parentWidget();
        if (qobject_cast<QComboBox*>(box) || qobject_cast<QAbstractSpinBox*>(box)) return box;
    }
    return receiver;
}

// Controls that use Enter themselves: multi-line text, grids and lists (with their cell editors),
// and whatever lies under a widget marked with keepEnterKey.
bool keepsEnter(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->property(kKeepsEnter).toBool()) return true;
        if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
            qobject_cast<const QAbstractItemView*>(w))
            return true;
        if (w->isWindow()) break;
    }
    return false;
}

bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w);
}

// A control Tab would stop at.
bool takesTabFocus(const QWidget* w, const QWidget* window) {
    return w->window() == window && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           w->isVisible() && w->isEnabled();
}

// The window's focus chain is a ring through the window itself; from w on, up to the window, are
// the controls after w.
bool isLastField(const QWidget* w) {
    const QWidget* window = w->window();
    for (const QWidget* n = w->nextInFocusChain(); n && n != window && n != w; n = n->nextInFocusChain()) {
        if (isField(n) && takesTabFocus(n, window)) return false;
    }
    return true;
}

QWidget* nextControl(QWidget* w) {
    const QWidget* window = w->window();
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain()) {
        if (n != window && takesTabFocus(n, window)) return n;
    }
    return nullptr;
}

// A dialog presses its default button on Enter (QDialog::keyPressEvent).
bool hasDefaultButton(QWidget* window) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog) return false;
    const auto buttons = dialog->findChildren<QPushButton*>();
    for (const QPushButton* b : buttons) {
        if (b->isDefault() && b->isVisibleTo(dialog)) return true;
    }
    return false;
}

}  // namespace

void keepEnterKey(QWidget* widget) {
    widget->setProperty(kKeepsEnter, true);
}

bool handleEnterKey(QWidget* receiver, const QKeyEvent& event) {
    if (!receiver || !isEnter(event) || QApplication::activePopupWidget()) return false;
    QWidget* w = controlOf(receiver);
    if (keepsEnter(w)) return false;

    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) {
        // Held down, the key presses the button once.
        if (!event.isAutoRepeat()) static_cast<QAbstractButton*>(w)->click();
        return true;
    }
    if (!isField(w)) return false;
    if (qobject_cast<QLineEdit*>(w) &&
        SignalProbe::connected(*w, QMetaMethod::fromSignal(&QLineEdit::returnPressed)))
        return false;
    if (isLastField(w) && hasDefaultButton(w->window())) return false;
    QWidget* next = nextControl(w);
    if (!next) return false;
    next->setFocus(Qt::TabFocusReason);
    return true;
}

namespace {

class EnterKeyFilter : public QObject {
  public:
    EnterKeyFilter(QWidget* control, std::function<void()> work) : QObject(control), work_(std::move(work)) {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        work_();
        return true;
    }

  private:
    std::function<void()> work_;
};

}  // namespace

void onEnterKey(QWidget* control, std::function<void()> work) {
    new EnterKeyFilter(control, std::move(work));
}

}  // namespace pdv::platform::ui
