// The main window: company, operator, terminal and version; the state of the synchronisation
// threads; the actions that open the other windows; leaving the program.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "startup/ui/base/janela_principal.h"

namespace pdv::app {

class TfrmPrincipal : public startup::MainWindow {
    Q_OBJECT

  public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);

    QWidget* pnlRodape;
    QLabel* lblUsuario;
    QLabel* pnlLoja;
    QLabel* lblCNPJ2;
    QLabel* lblCNPJ;
    QLabel* lblUnidade2;
    QLabel* lblUnidade;
    QWidget* pnlTobrik;
    QLabel* Image2;
    QWidget* pnlButton;
    QWidget* pnlButtonCenter;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* spConsultaPreco;
    QToolButton* spConsultaPreco1;
    QLabel* Label1;
    QLabel* lblDownloadDados;
    QLabel* AnimacaoDownDados;
    QLabel* imgDownDados;
    QLabel* Label3;
    QLabel* lblDownloadImage;
    QLabel* AnimacaoDownImage;
    QLabel* imgDownimage;
    QLabel* Label5;
    QLabel* lblUploadVendas;
    QLabel* AnimacaoUpVendas;
    QLabel* imgUPVenda;
    QMenu* PopupMenu1;

    QAction* Action1;          // "Comando Sql", Ctrl+Alt+F12 or Ctrl+Shift+F12
    QAction* ac_sair;          // "Sair", F12
    QAction* Action2;          // "Configuração Impressora" (menu): the printer-options window
    QAction* ac_venda;         // "Vendas": the sale window, in the configured window mode
    QAction* acMinhasVendas;   // "Inf.Vendas": the sales dashboard, in the configured window mode
    QAction* ac_condicional;   // "Condicional": the conditional-sale list
    QAction* ac_devolucao;     // "Devolução": the return list
    QAction* acValePresente;   // "Vale Presente": the gift-voucher history
    QAction* acConsultaPreco;  // "Consulta ": the price consultation

    // The cash register of the logged operator.
    QAction* ac_abreCaixa;   // "Abre Caixa"
    QAction* ac_suprimento;  // "Suprimento"
    QAction* ac_sangria;     // "Sangria"
    QAction* ac_fechaCaixa;  // "Fecha Caixa"
    QToolButton* btAbreCaixa;
    QToolButton* btSuprimento;
    QToolButton* btSangria;
    QToolButton* btFechaCaixa;

    // Binds an action to one of the bar's buttons (later windows add theirs).
    void LigarBotao(QToolButton* botao, QAction* acao);

  public slots:
    void FormShow();
    void Action1Execute();
    void ac_vendaExecute();
    void acMinhasVendasExecute();
    void ac_condicionalExecute();
    void ac_devolucaoExecute();
    void acValePresenteExecute();
    void acConsultaPrecoExecute();
    void ac_sairExecute();
    void ac_abreCaixaExecute();
    void ac_suprimentoExecute();
    void ac_sangriaExecute();
    void ac_fechaCaixaExecute();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QWidget* montarEstadoSincronizacao(QWidget* central);
    void criarAcoes();

    bool mostrada_ = false;
    bool fechando_ = false;
};

}  // namespace pdv::app
