// The delivery prompt: asks "Delivery ? " when a new sale takes its sales channel; confirming makes
// the channel 7 (delivery), anything else leaves it as it was.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdint>

namespace pdv::sale {

class TfrmShowDelivery : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmShowDelivery(QWidget* parent = nullptr);

    QLabel* Label1;            // "Delivery ? "
    QPushButton* bitDelivery;  // OK (default): the channel becomes 7
    QPushButton* BitBtn2;      // closes on a key press only; a click does nothing

    // Set by the caller before the window is shown, read after it closes.
    int64_t CanalVenda = 0;

    // Asks for that channel and gives the channel it leaves (the seam deliveryPrompt).
    static int64_t Executar(int64_t canal);

  public slots:
    void bitDeliveryClick();

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

}  // namespace pdv::sale
