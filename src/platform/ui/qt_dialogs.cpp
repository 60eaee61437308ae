#include "platform/ui/qt_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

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
        return box.exec() == QMessageBox::Yes;
    });
}

std::optional<std::string> QtDialogService::input(const std::string& title, const std::string& prompt,
                                                  const std::string& initial, bool password) {
    return onMainThread([&]() -> std::optional<std::string> {
        bool ok = false;
        QString text =
            QInputDialog::getText(QApplication::activeWindow(), q(title), q(prompt),
                                  password ? QLineEdit::Password : QLineEdit::Normal, q(initial), &ok);
        if (!ok) return std::nullopt;
        return text.toStdString();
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const dialogs::SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
}

}  // namespace pdv::platform::ui
