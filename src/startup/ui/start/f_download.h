// The self-update window: downloads the new program with a progress bar and puts it in place.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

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

  protected:
    void showEvent(QShowEvent* event) override;

  private slots:
    void FormActivate();

  private:
    bool iniciado_ = false;
};

}  // namespace pdv::startup
