#include "platform/ui/qt_dialogs.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleOptionComplex>
#include <QThread>
#include <QTimer>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/ui/enter_key.h"
#include "platform/ui/focus_return.h"

namespace pdv::platform::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QMessageBox::Icon toQt(dialogs::Icon icon) {
    switch (icon) {
        case dialogs::Icon::Information:
            return QMessageBox::Information;
        case dialogs::Icon::Warning:
            return QMessageBox::Warning;
        case dialogs::Icon::Error:
            return QMessageBox::Critical;
        case dialogs::Icon::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The width a box needs for its title: a title bar shows the title, usually in bold, beside the
// window's icon and its close, maximise and minimise buttons (about two lines high each). Never
// wider than the screen.
int widthForTitle(const QWidget& box) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int width = fm.horizontalAdvance(box.windowTitle()) + 8 * fm.height();
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
    return width;
}

// A box sizes itself from its layout (a message box on every show, leaving only 50 pixels beside
// the title's text): a spacer as wide as the title needs keeps the box from cutting it.
void fitTitle(QDialog& box) {
    auto* spacer = new QSpacerItem(widthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    else if (box.layout())
        box.layout()->addItem(spacer);
    else
        delete spacer;
}

// Runs fn on the main thread and waits for it.
template <typename F>
auto onMainThread(F fn) -> decltype(fn()) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return fn();
    decltype(fn()) result{};
    QMetaObject::invokeMethod(
        app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

std::string className(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

void QtDialogService::message(dialogs::Icon icon, const std::string& title, const std::string& text) {
    onMainThread([&] {
        QMessageBox box(toQt(icon), q(title), q(text), QMessageBox::Ok, QApplication::activeWindow());
        fitTitle(box);
        box.exec();
        return 0;
    });
}

bool QtDialogService::question(dialogs::Icon icon, const std::string& title, const std::string& text,
                               bool defaultYes) {
    return onMainThread([&] {
        QMessageBox box(toQt(icon), q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.button(QMessageBox::Yes)->setText("Sim");
        box.button(QMessageBox::No)->setText("Não");
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        fitTitle(box);
        return box.exec() == QMessageBox::Yes;
    });
}

std::optional<std::string> QtDialogService::input(const std::string& title, const std::string& prompt,
                                                  const std::string& initial, bool password) {
    return onMainThread([&]() -> std::optional<std::string> {
        QInputDialog box(QApplication::activeWindow());
        box.setWindowTitle(q(title));
        box.setLabelText(q(prompt));
        box.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        box.setTextValue(q(initial));
        box.minimumSizeHint();  // the input box makes its layout when first measured
        fitTitle(box);
        if (box.exec() != QDialog::Accepted) return std::nullopt;
        return box.textValue().toStdString();
    });
}

void showException(const std::exception& e) {
    dialogs::service().message(dialogs::Icon::Error, "Exception " + className(e) + " gerado", e.what());
}

bool guard(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const dialogs::SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
}

namespace {

// The style's own drawing, plus a frame around the tool button that has the focus: the style
// draws none, and an operator working with the keyboard alone must see where Enter goes.
class FocusFrameStyle : public QProxyStyle {
  public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ToolButton || !(option->state & State_HasFocus)) return;
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(2, 2, -2, -2));
        painter->restore();
    }
};

}  // namespace

namespace {
// PDV_EXIT_AFTER_FIRST_PAINT set (the cold-start benchmark): once the first window has painted,
// the program prints "first paint" and ends. Nothing else reads it.
bool sairAposPrimeiraPintura = false;
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new FocusFrameStyle);
    returnFocusToOpener(this);
    sairAposPrimeiraPintura = qEnvironmentVariableIsSet("PDV_EXIT_AFTER_FIRST_PAINT");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::KeyPress && receiver->isWidgetType() &&
            handleEnterKey(static_cast<QWidget*>(receiver), *static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        if (sairAposPrimeiraPintura && event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->isWindow()) {
            sairAposPrimeiraPintura = false;
            // Queued: it runs once the window and its children are painted and flushed.
            QTimer::singleShot(0, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QApplication::notify(receiver, event);
    } catch (const dialogs::SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
}

}  // namespace pdv::platform::ui
