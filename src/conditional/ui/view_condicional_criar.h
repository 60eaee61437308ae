// A new conditional sale or reservation: the kind first, then the price table, the sales channel,
// the customer and the seller; "Iniciar (F6)" creates it on the back office and opens the editor on
// it. The due date shown is for information only.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>

namespace pdv::sale {
class Tframe_tabelasPrecos;
class TframePessoaGet;
}  // namespace pdv::sale

namespace pdv::conditional {

class TfrmCondicionalCriar : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmCondicionalCriar(QWidget* parent = nullptr);

    // The window, modally.
    static void Executar();

    void CarregarCanais();
    void EscolherTipo(int64_t tipo);

    int64_t TipoOperacao = 0;
    std::string TextoAnterior;

    QWidget* pnlTipo;
    QPushButton *btCondicional, *btReserva;
    QWidget* pnlDados;
    sale::Tframe_tabelasPrecos* frameTabela;
    QLineEdit* edtPrazoEntrega;
    QComboBox* cbCanal;  // the channel's id is each entry's Qt::UserRole; -1 the placeholder
    sale::TframePessoaGet* frameCliente;
    sale::TframePessoaGet* frameVendedor;
    QWidget* pnlIniciar;
    QPushButton* btIniciar;
    QAction* ac_iniciar;

    // Person checks queued by a field left and not yet run: a test waits for none before it
    // looks for a search that should not have opened.
    int VerificacoesPendentes() const { return verificacoesPendentes_; }

  public slots:
    void ac_iniciarExecute();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The person check of a frame whose id field was left; the focus goes back to the field when
    // it fails, and leaving another field meanwhile checks nothing.
    void VerificarPessoa(sale::TframePessoaGet* frame);
    bool verificando_ = false;
    int verificacoesPendentes_ = 0;
};

}  // namespace pdv::conditional
