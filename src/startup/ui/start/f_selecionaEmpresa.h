// The company chooser of the terminal registration: one line per company the back office offers.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

namespace pdv::startup {

class Tf_selecionaEmpresa : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_selecionaEmpresa(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* cbEmpresa;
    QPushButton* Button1;

    // Shows the lines with "Selecione uma Empresa" as the text and returns the chosen text.
    static std::string Escolher(const std::vector<std::string>& linhas);

  public slots:
    void Button1Click();
};

}  // namespace pdv::startup
