// The self-update window: downloads the new program with a progress bar and puts it in place.
//
// Esc (or closing the window) while the download runs stops it: the transfer is cut, the program
// file stays as it was, the bar goes back to 0 and the window says "Download Encerrado..." until
// it is closed. A download that ends, whole or failed, closes the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <atomic>

namespace pdv::startup {

class Tf_download : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_download(QWidget* parent = nullptr);

    QProgressBar* ProgressBar1;
    QLabel* lConnectionInfo;
    // The new program was downloaded and put in place.
    bool Sucesso = false;

    // Shows the window modally; true when the new program was downloaded and put in place.
    static bool Executar();

    // The label text for bytes received of a total, at an average speed over some seconds.
    static QString progressText(int64_t recebidos, int64_t total, double kbPorSegundo, int64_t segundos);

    // The download is running (neither ended nor stopped yet).
    bool Baixando() const { return baixando_; }

  public slots:
    // Esc: stops a running download (the window stays, saying so); closes the window otherwise.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window while the download runs stops it instead, as Esc does.
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void FormActivate();

  private:
    bool iniciado_ = false;
    bool baixando_ = false;
    std::atomic<bool> parar_{false};  // the operator asked the running download to stop
};

}  // namespace pdv::startup
