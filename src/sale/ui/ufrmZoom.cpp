/*
 * Shows one picture in a frame where the wheel zooms it and a left drag moves it. The picture
 * label sits in no layout: DefinirImagem puts it at the origin at the pixmap's size, and Zoom and
 * the drag then change its geometry directly. One event filter, installed on the dialog, the frame
 * and the label, takes every wheel event and the label's left-button press, move and release.
 * Arrastando and InicioX/InicioY carry a drag from the press to the release.
 */
#include "sale/ui/ufrmZoom.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "platform/ui/named.h"

namespace pdv::sale {

using platform::ui::named;

TfrmZoom::TfrmZoom(QWidget* parent) : QDialog(parent) {
    setObjectName("frmZoom");
    setWindowTitle("Varnel Sistemas ");
    resize(900, 650);
    ScrollBox1 = named<QFrame>("ScrollBox1", this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);
    // The picture stretches to whatever size it is given and is placed by hand, not by a layout.
    ImageZoom = named<QLabel>("ImageZoom", ScrollBox1);
    ImageZoom->setScaledContents(true);
    // The wheel is caught on all three objects, so it zooms wherever the mouse is over the window.
    for (QObject* o :
         {static_cast<QObject*>(this), static_cast<QObject*>(ScrollBox1), static_cast<QObject*>(ImageZoom)})
        o->installEventFilter(this);
}

void TfrmZoom::DefinirImagem(const QPixmap& figura) {
    ImageZoom->setPixmap(figura);
    ImageZoom->setGeometry(0, 0, figura.width(), figura.height());
}

void TfrmZoom::Zoom(bool paraCima, const QPoint& mouse) {
    const double fator = paraCima ? 1.1 : 0.9;
    const int largura = ImageZoom->width();
    const int altura = ImageZoom->height();
    // A zero-sized picture could never grow again (0 × 1.1 is 0) and would divide by zero below,
    // so it is left alone.
    if (largura <= 0 || altura <= 0) return;
    const int novaLargura = static_cast<int>(std::lround(largura * fator));
    const int novaAltura = static_cast<int>(std::lround(altura * fator));
    const double dx = mouse.x() - ImageZoom->x();
    const double dy = mouse.y() - ImageZoom->y();
    // Keeps the point under the mouse fixed: its offset dx becomes novaLargura*dx/largura, and the
    // left edge moves back by the difference. Example: width 200 at x 0, mouse at 100, wheel up
    // gives width 220 and left edge -10, so 100 is still the midpoint.
    const int esquerda = ImageZoom->x() - static_cast<int>(std::lround(novaLargura * dx / largura - dx));
    const int topo = ImageZoom->y() - static_cast<int>(std::lround(novaAltura * dy / altura - dy));
    ImageZoom->setGeometry(esquerda, topo, novaLargura, novaAltura);
}

bool TfrmZoom::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(evento);
            // Mapped from the global position because the event may reach the dialog, frame or
            // label, each in its own coordinates.
            const QPoint ponto = ScrollBox1->mapFromGlobal(e->globalPosition().toPoint());
            Zoom(e->angleDelta().y() > 0, ponto);
            e->accept();
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(evento);
            if (objeto != ImageZoom || e->button() != Qt::LeftButton) break;
            Arrastando = true;
            // The press point in the label's own coordinates. Each move shifts the label by the
            // mouse's offset from this point, so the grabbed spot follows the mouse.
            InicioX = static_cast<int>(e->position().x());
            InicioY = static_cast<int>(e->position().y());
            ImageZoom->setCursor(Qt::SizeAllCursor);
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(evento);
            if (objeto != ImageZoom || !Arrastando) break;
            ImageZoom->move(ImageZoom->x() + static_cast<int>(e->position().x()) - InicioX,
                            ImageZoom->y() + static_cast<int>(e->position().y()) - InicioY);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(evento);
            if (objeto != ImageZoom || e->button() != Qt::LeftButton) break;
            Arrastando = false;
            ImageZoom->unsetCursor();
            return true;
        }
        default:
            break;
    }
    // Everything else, including presses on the frame or with other buttons, goes on as usual.
    return QDialog::eventFilter(objeto, evento);
}

}  // namespace pdv::sale
