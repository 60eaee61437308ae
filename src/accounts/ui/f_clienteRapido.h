// The quick registration of a customer at the counter, starting from the phone: the local people
// who already have it can be taken instead; otherwise the back office is asked whether the number
// is on WhatsApp (a check the operator may skip once it failed), and a one-page form becomes one
// registration (accounts::TPessoa::Gravar) with one address.
//
// Its pages: tbInicio (phone), tbExistente (people with this phone), tbCadastro (the form),
// tbClassificacao (the portfolios). The caller shows it modally, then reads edtNome (the name of
// the person registered) and IdExistente (the person taken on the existing page).
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

#include <string>

#include "platform/table/table.h"

namespace pdv::accounts {

class Tf_clienteRapido : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_clienteRapido(QWidget* parent = nullptr);
    ~Tf_clienteRapido() override;

    std::string IdExistente;  // the person taken on the existing page; "" otherwise

    QStackedWidget* PageControl1;
    QWidget* tbInicio;
    QWidget* tbExistente;
    QWidget* tbCadastro;
    QWidget* tbClassificacao;
    // Phone page.
    QComboBox* RxDBLookupCombo1;  // the country; its data is the code
    QLineEdit* EdtWhatsApp;
    QToolButton* btBuscar;
    QCheckBox* ckIgnoreWhatsApp;
    // Existing page.
    platform::table::Table qExistente;
    QTableView* gridExistente;
    QPushButton* btConfirma;
    QPushButton* btNovo;
    QPushButton* btVoltarExistente;
    // Registration page.
    QLineEdit* edtNome;
    QLineEdit* edtApelido;
    QLineEdit* edtCPF;
    QLineEdit* edtNascimento;
    QComboBox* rxSegmento;  // data: the segment id, "-1" for none
    QLineEdit* edtClassificacao;
    QToolButton* btClassificacao;
    QLineEdit* edtEmail;
    QLabel* lblWhatsApp;
    QLabel* imgWhats;
    QLabel* imgPhone;
    QLineEdit* edIdentificacao;
    QLineEdit* edtEndereco;
    QLineEdit* edtNumero;
    QLineEdit* edtComplemento;
    QLineEdit* edtBairro;
    QLineEdit* edtCidade;
    QLineEdit* edtCep;
    QCheckBox* ckCashBack;
    QCheckBox* ckParticiparClube;
    QPushButton* btSalvar;
    QPushButton* btVoltarCadastro;
    // Classification page.
    QListWidget* CheckListBox1;
    QPushButton* btOkClassificacao;
    QAction* acFechar;
    QAction* acSalvar;

  public slots:
    void FormShow();
    void btBuscarClick();
    void btConfirmaClick();
    void btNovoClick();
    void acSalvarExecute();
    void edtNomeExit();
    void btClassificacaoClick();
    void btOkClassificacaoClick();
    void Voltar();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void MontarPaginaInicio();
    void MontarPaginaExistente();
    void MontarPaginaCadastro();
    void MontarPaginaClassificacao();
    void LigarAcoes();

    void MostrarPagina(QWidget* pagina);
    // The registration page with the phone label, from the phone or the existing page.
    void MostrarCadastro(bool whatsApp);
    void Centralizar();
    void CarregarListas();

    bool mostrada_ = false;
};

}  // namespace pdv::accounts
