// The operator's sales dashboard: on "Minhas Vendas" the goals of the day and the month against
// what was sold and the quotes of the month as three radial gauges, and the operator's documents
// of a period with a reprint cell; on "Clientes Por Segmento" and "Vendas Por Segmento" the
// customers the operator served, grouped by segment in a pie (counted, or by their purchases),
// with a customer list whose menu opens the customer's history. The main window opens it.
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include "accounts/minhas_vendas.h"
#include "startup/backoffice/backoffice.h"
#include "startup/ui/base/frmWait.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QPieSeries;
QT_END_NAMESPACE

namespace pdv::accounts {

// A radial progress gauge from 0 to 100: a three-quarter ring filled up to the value, the value in
// its middle.
class TMedidorRadial : public QWidget {
    Q_OBJECT
  public:
    explicit TMedidorRadial(QWidget* parent = nullptr);
    int valor() const { return valor_; }
    // Kept between 0 and 100.
    void setValor(int valor);
    QSize sizeHint() const override { return {150, 150}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int valor_ = 0;
};

// The controls of one segment page.
struct PaginaSegmento {
    QWidget* pagina = nullptr;
    QGroupBox* rgTipoCliente = nullptr;  // "Minha Carteira", "Atendidos Por mim " (fixed on the second)
    QRadioButton* rbCarteira = nullptr;
    QRadioButton* rbAtendidos = nullptr;
    QComboBox* cbSegmento = nullptr;  // the segment list, "Todos" first
    QDateEdit* edDe = nullptr;
    QDateEdit* edAte = nullptr;
    QPushButton* btBuscar = nullptr;
    QChart* grafico = nullptr;
    QChartView* vistaGrafico = nullptr;
    QPieSeries* serie = nullptr;
    QLabel* pnlQuantidade = nullptr;  // the customer count
    QTableView* grade = nullptr;
    QLabel* lblRodape = nullptr;  // the list's footer: the sum of "Total Compra"
    QMenu* menu = nullptr;        // "Historico Cliente", "Editar Cadadastro" (disabled)
};

class TfmMinhasVendas : public QDialog {
    Q_OBJECT
  public:
    explicit TfmMinhasVendas(QWidget* parent = nullptr);
    ~TfmMinhasVendas() override;

    // Shows the dashboard modally in the configured window mode, on the parent's screen.
    static void Executar(QWidget* parent);

    ListasMinhasVendas listas;

    QTabWidget* paginas;
    QWidget* tsMinhasVendas;
    // "Minhas Vendas".
    QDateEdit* edDataInicial;
    QDateEdit* edDataFinal;
    QComboBox* cbStatus;    // "Ativa", "Cancelada"
    QComboBox* cbOperacao;  // "Vendas", "Orçamento"
    QPushButton* btBuscar;
    TMedidorRadial* gaugeDia;
    TMedidorRadial* gaugeMes;
    TMedidorRadial* gaugeOrcamentos;
    QLabel* lblMetaDia;
    QLabel* lblRealizadoDia;
    QLabel* lblMetaMes;
    QLabel* lblRealizadoMes;
    QLabel* lblGerados;
    QLabel* lblGanhos;
    QTableView* RxDBGrid1;        // the documents
    QLabel* lblRodapeDocumentos;  // the footer: sums of "Frete", "ST", "ICMS", "Out.Desp." and "Total"

    PaginaSegmento clientes;  // "Clientes Por Segmento"
    PaginaSegmento vendas;    // "Vendas Por Segmento"

    QAction* ac_sair;  // "Sair", Esc
    QAction* acBuscar;
    QAction* ac_infoVendas;
    QAction* ac_infoVendaSeg;
    QAction* MenuItem1;  // "Historico Cliente"

  public slots:
    void FormShow();
    void acBuscarExecute();
    void ac_infoVendasExecute();
    void ac_infoVendaSegExecute();
    // A click on the "print" cell of a listed document reprints it.
    void RxDBGrid1CellClick(const QModelIndex& celula);
    // The customer history of the current row of the page's customer list.
    void MenuItem1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter or Space on the documents' "print" cell reprints as a click does.
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarAcoes();
    void montarMinhasVendas();
    void iniciarValores();

    PaginaSegmento criarPaginaSegmento(const char* sufixo, platform::table::Table& lista, QAction* buscar);
    void buscarSegmento(PaginaSegmento& pagina, platform::table::Table& lista, bool porValor);
    void executar(const std::function<void()>& trabalho) const { espera_.executar(trabalho); }
    void atualizarRodapeDocumentos();

    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::accounts
