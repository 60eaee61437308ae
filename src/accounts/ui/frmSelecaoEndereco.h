// The delivery-address chooser of a sale: the customer's active addresses, the principal first,
// each shown by its label ("Sem Inf." when it has none) with its parts beside the list. Closing
// with another address selected asks "Endereço alterado, Continuar ? ": Yes takes it, No keeps the
// window open.
//
//     const int64_t endereco = TfrmSelecaoEndereco::Escolher(clienteId, enderecoAtual);
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <vector>

#include "accounts/enderecos_cliente.h"

namespace pdv::accounts {

class TfrmSelecaoEndereco : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSelecaoEndereco(QWidget* parent = nullptr);

    // Loads the customer's addresses, shows the chooser with the sale's current delivery address
    // (0: none, and the principal one is taken without asking) and returns EnderecoId.
    static int64_t Escolher(int64_t clienteId, int64_t enderecoAtual);

    void CarregarEnderecos(int64_t clienteId);

    int64_t EnderecoOriginalId = 0;
    int64_t EnderecoId = 0;
    std::vector<EnderecoSelecao> Enderecos;
    QListWidget* listEnderecos;
    QLineEdit* edtEndereco;
    QLineEdit* edtComplemento;
    QLineEdit* edtNumero;
    QLineEdit* edtCep;
    QLineEdit* edtBairro;
    QLineEdit* edtCidade;
    QLineEdit* edtUf;
    QPushButton* btOk;

  public slots:
    void FormShow();
    void listEnderecosChange();

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

  private:
    int64_t idSelecionado() const;
};

}  // namespace pdv::accounts
