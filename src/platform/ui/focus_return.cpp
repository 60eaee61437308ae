#include "platform/ui/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace pdv::platform::ui {

namespace {

// A window the operator works in: a main window or a dialog, not a pop-up, menu or tool tip.
bool janelaComum(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType tipo = w->windowType();
    return tipo == Qt::Window || tipo == Qt::Dialog || tipo == Qt::Sheet;
}

class RetornoDoFoco : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const QEvent::Type tipo = evento->type();
        if (tipo != QEvent::WindowActivate && tipo != QEvent::Show && tipo != QEvent::Hide) return false;
        if (!objeto->isWidgetType()) return false;
        auto* janela = static_cast<QWidget*>(objeto);
        if (!janelaComum(janela)) return false;
        if (tipo == QEvent::WindowActivate) {
            ultimaAtiva_ = janela;
        } else if (tipo == QEvent::Show && !evento->spontaneous()) {
            // The active window may still be on its way (activation comes from the platform after
            // the show); the last one activated is the one the operator was in.
            QWidget* ativa = QApplication::activeWindow();
            if (!ativa || !ativa->isVisible()) ativa = ultimaAtiva_;
            if (ativa && ativa != janela && ativa->isVisible())
                abridores_.insert(janela, ativa);
            else
                abridores_.remove(janela);
        } else if (tipo == QEvent::Hide && !evento->spontaneous()) {
            QPointer<QWidget> abridor = abridores_.take(janela);
            if ((!abridor || !abridor->isVisible()) && janela->parentWidget())
                abridor = janela->parentWidget()->window();
            if (ultimaAtiva_ == janela) ultimaAtiva_ = nullptr;
            const QWidget* ativa = QApplication::activeWindow();
            const bool semOutra = !ativa || ativa == janela || !ativa->isVisible();
            if (abridor && abridor != janela && abridor->isVisible() && semOutra) abridor->activateWindow();
        }
        return false;
    }

  private:
    QHash<const QWidget*, QPointer<QWidget>> abridores_;  // a window shown -> the one that opened it
    QPointer<QWidget> ultimaAtiva_;
};

}  // namespace

void returnFocusToOpener(QObject* app) {
    app->installEventFilter(new RetornoDoFoco(app));
}

}  // namespace pdv::platform::ui
