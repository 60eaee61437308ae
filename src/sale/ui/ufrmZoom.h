// A picture shown large: the mouse wheel zooms around the mouse position (1.1 up, 0.9 down), a
// drag with the left button moves it, Esc closes the window.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace pdv::sale {

class TfrmZoom : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmZoom(QWidget* parent = nullptr);

    QFrame* ScrollBox1;  // fills the window; the picture moves freely inside it
    QLabel* ImageZoom;
    bool Arrastando = false;
    int InicioX = 0;
    int InicioY = 0;

    // Shows the picture at its own size.
    void DefinirImagem(const QPixmap& figura);
    // One wheel step at the point (in ScrollBox1's coordinates): up enlarges by 1.1, down
    // shrinks by 0.9, the point under the mouse staying in place.
    void Zoom(bool paraCima, const QPoint& mouse);

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

}  // namespace pdv::sale
