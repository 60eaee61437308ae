// The payment frame's "Pix(Efi Bank)" page: the operator types an amount and asks for a PIX
// charge; the page then asks the back office for the charge's QR code once a second until it
// comes (shown for the customer to scan) or the count of ticks runs out.
//
// The charge is created behind the wait window. Each tick sends its request from a worker thread
// with the timer stopped meanwhile, and takes the answer back on this thread (where a refusal's
// box is shown); the timer starts again while the wait goes on. Destroying the page cuts a request
// that is out and waits for its worker. While a charge is created or awaited, the frame's methods
// list, the value edit and the button are disabled.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace pdv::sale {

class TframePagamento;

class TPixEfiPagina : public QWidget {
    Q_OBJECT

  public:
    // metodos: the payment frame's methods list (may be null).
    explicit TPixEfiPagina(QListWidget* metodos, QWidget* parent = nullptr);
    ~TPixEfiPagina() override;

    // The payment's operation ("Compra" in the closing) and document number, sent with a charge.
    void DefinirOrigem(const std::string& operacao, int64_t documento);
    // A page over the frame's methods list, placed as its "Pix(Efi Bank)" page and told the
    // origin of every payment the frame starts.
    static TPixEfiPagina* Colocar(TframePagamento& frame);

    QLineEdit* ed_valorPixEfiBank;
    QPushButton* btPixEfi;  // "Gerar QRCode"
    QLabel* pnlWaitQrCode;  // "Aguarde Gerando QRCode !!!", with the count while waiting
    QLabel* imgQrCode;      // the QR code, stretched
    QTimer* tQRCodePix;     // 1000 ms

    int64_t PixId = 0;    // the charge being awaited; 0 when none
    int PixContagem = 0;  // ticks left
    std::string Operacao;
    int64_t Documento = 0;
    // The count a charge's wait starts from (tests lower it, and the timer's interval).
    int ContagemInicial = 240;

    // From a charge's id to the end of its wait (a tick whose request is out counts).
    bool Consultando() const { return consultando_; }
    // The picture shown in imgQrCode (null when none).
    QImage QrCode() const { return qrCode_; }
    // The ticks' workers running now, over every page: a page destroyed has waited for its own, so
    // a test sees nothing left running behind it.
    static int TrabalhadoresAtivos();

  public slots:
    void btPixEfiClick();
    void tQRCodePixTimer();
    // Run when the wait ends: the controls are enabled again and the wait panel hidden.
    void tQRCodePixStopTimer();

  private:
    struct Consulta;
    void iniciarConsulta();
    void pararConsulta();
    void consultaTerminada();

    QListWidget* ListBox1;
    QImage qrCode_;
    bool consultando_ = false;
    std::shared_ptr<Consulta> consulta_;  // the tick whose request is out
    std::thread trabalhador_;
};

}  // namespace pdv::sale
