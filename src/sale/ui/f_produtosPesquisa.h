// The product search: five filter boxes above a read-only grid of up to 1000 variants of the
// terminal's company, stock location and one price table, with their balance and price. It
// searches by itself shortly after the operator stops typing (Timer1) and at F4; a pick hands the
// product id (and a variant's grade id) back, and leaves them in the session's picker fields.
//
// Callers open it with Escolher:
//
//     if (auto escolha = Tf_produtosPesquisa::Escolher(venda.tabela_id)) adicionar(escolha->produtoId, ...);
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <optional>

#include "platform/table/table.h"
#include "sale/item/item_add.h"

namespace pdv::platform::table {
class TableModel;
}
namespace pdv::platform::ui {
class SearchRhythm;
}

namespace pdv::sale {

class Tf_produtosPesquisa : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_produtosPesquisa(QWidget* parent = nullptr);
    // The grid's model goes before the list it watches.
    ~Tf_produtosPesquisa() override;

    // The search, modally, placed by the configured window mode. Clears Sessao().IdSelecionado
    // and GradeSelecionada first; tabelaPrecoId is the sale's price table when above 0 (else the
    // terminal's, asked for when it has none). Gives back the row picked: the product id and, for
    // a variant with grades, its grade id (empty otherwise); the pick also leaves them in
    // IdSelecionado and GradeSelecionada. Nothing when closed without a pick.
    static std::optional<VarianteEscolhida> Escolher(int64_t tabelaPrecoId = 0, QWidget* parent = nullptr);

    // The price table of the search; 0 until set by the caller or taken from the terminal.
    int64_t TabelaPrecoId = 0;
    // Byte lengths of the Descrição, Referencia, Marca and GTIN texts together: at the last change
    // of a box, and as seen at the last tick of the timer.
    int64_t TamanhoFiltros() const;
    int64_t TamanhoUltimoCiclo() const;
    // How many ticks of the timer came.
    int CiclosFeitos() const;

    QLineEdit* edt_descricao;
    QLineEdit* edt_marca;
    QLineEdit* edt_referencia;
    QLineEdit* edt_GTIN;
    QLineEdit* edt_CodigoProduto;
    QTableView* gridProdutos;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;  // the status bar's first panel: "Registro(s) Encontrado(s): " + count
    // 350 ms, in the rhythm of the list windows (platform::ui::SearchRhythm over TamanhoFiltros):
    // a key while it runs never restarts it. A test may stop it and call Timer1Timer itself.
    QTimer* Timer1;
    QAction* ac_buscar;           // F4
    QAction* ac_fechar;           // Esc
    QAction* ac_estoqueFiliais;   // F1
    QAction* ac_infoProdutos;     // F10
    QAction* ac_historicoVendas;  // F2

    // The list: id, descricao, referencia, n_grade_1, n_grade_2, n_marca, saldo, un_medida,
    // valor, grade_id (the grid's columns in order, grade_id hidden).
    platform::table::Table qItens;
    // How many searches ran (each one that got past its checks).
    int PesquisasFeitas = 0;

    // The search with the boxes as they are (the timer and F4).
    void Pesquisar();

  public slots:
    void edt_descricaoChange();
    void Timer1Timer();
    void ac_buscarExecute();
    void ac_fecharExecute();
    void ac_estoqueFiliaisExecute();
    void ac_infoProdutosExecute();
    void ac_historicoVendasExecute();
    void gridProdutosDblClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int64_t tamanhoAtual() const;
    void guardarFiltros();
    platform::table::TableModel* modelo_;
    platform::ui::SearchRhythm* ritmo_;
    bool mostrada_ = false;
    bool esperando_ = false;  // a call of the branch stock is under way
    std::optional<VarianteEscolhida> escolha_;
};

}  // namespace pdv::sale
