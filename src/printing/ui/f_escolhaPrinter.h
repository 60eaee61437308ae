// The print-model chooser: in which layout a sale document is printed, and whether it is previewed
// first. The last answer is kept in conf.ini [default_print] (printer, and visualizar as a Boolean).
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace pdv::printing {

class Tf_escolhaPrinter : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_escolhaPrinter(QWidget* parent = nullptr);

    // The answer: the chosen index (0 "Cupom", 1 "Matricial", 2 "Laser"), -1 when the window was
    // closed without "Imprimir"; and the preview choice (false unless taken at "Imprimir").
    int Modelo = -1;
    bool Visualizar = false;

    QLabel* Label1;
    QComboBox* cbModelo;
    QCheckBox* clVisualizar;
    QPushButton* Button1;  // "Imprimir"
    QAction* Action1;      // Esc: closes

    // Shows the window modally and returns its answer (Modelo, Visualizar).
    static std::pair<int, bool> Escolher();

  public slots:
    void FormShow();
    // The operator picked a model: "Visualizar" is enabled for the page layouts only.
    void cbModeloSelect();
    void Button1Click();
    void Action1Execute();

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace pdv::printing
