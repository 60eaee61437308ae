// The counter layout's item grid of the sale window (terminal layout "balcao"): the clerk types a
// row column by column with Enter (product code or a search, quantity, discount percent, final
// value) and every confirmation recomputes the row and writes it through to venda_itens at once.
//
// TqBalcaoItens is the grid's table model over the current sale's rows (status empty or
// 'rascunho'). A row being changed is held apart until it is saved (Post) or dropped (Cancel), as
// a dataset's edit buffer is; a save writes the row, normalises the sale and refreshes the
// window's totals, and then shows the row as stored. TgridBalcao is the view and its keys.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pdv::sale {

class Tform_venda;

class TqBalcaoItens : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The grid's columns, by index.
    enum Coluna {
        ColProduto,
        ColDescricao,
        ColReferencia,
        ColMarca,
        ColQuantidade,
        ColValorUnitario,
        ColDesconto,
        ColValorFinal,
        ColSubTotal,
        ColDefault,
        ColEntrega,
        ColIcmsSt,
        NumColunas
    };
    // The venda_itens column each grid column shows.
    static const char* Campo(int coluna);

    explicit TqBalcaoItens(QObject* parent = nullptr);

    // Reads the sale's rows (0: none); any edit is dropped.
    void Abrir(int64_t vendaId);
    int64_t Venda() const { return venda_; }

    bool Editando() const { return editando_ >= 0; }
    bool Inserindo() const;
    // The row being changed holds typed values.
    bool Modificado() const { return editando_ >= 0 && modificado_; }
    int LinhaEditada() const { return editando_; }
    // Begins changing the row (a row being changed elsewhere is saved first).
    void Edit(int linha);
    // A placeholder row ("#") at the end; a row being changed is saved first when it was changed,
    // dropped otherwise. Returns the new row.
    int Append();
    // Saves the row being changed: true when it was written (or nothing was being changed). A
    // failure is shown and the row goes back to what the table holds.
    bool Post();
    // Drops the changes of the row being changed; a placeholder not yet saved disappears.
    void Cancel();

    // The row as shown (the changed values while it is being changed).
    const platform::json::Object& Registro(int linha) const;
    // Changes a member of the row being changed (it must be), without the typed-value handlers.
    void Alterar(const std::function<void(platform::json::Object&)>& alteracao);
    // The product column can be typed in: a new row, or one without a product.
    bool ProdutoEditavel(int linha) const;
    // The last typed text was refused (not a number, or a final value below zero): the key that
    // typed it goes no further.
    bool ValorRecusado() const { return recusado_; }

    // The field name of the grid's selected column: a typed discount or final value recomputes
    // the row only while its own column is the selected one.
    std::string ColunaAtual;
    // entrega of a new row ("true" when the delivery combo shows "Sim").
    std::function<bool()> entregaNovaLinha;
    // After every save: the window's totals.
    std::function<void()> depoisDeGravar;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    void linhaMudou(int linha);

    int64_t venda_ = 0;
    std::vector<platform::json::Object> linhas_;  // as the table holds them
    int editando_ = -1;
    bool modificado_ = false;
    bool recusado_ = false;
    platform::json::Object buffer_;  // the row being changed
    std::string mascaras_[NumColunas];
};

class TgridBalcao : public QTableView {
    Q_OBJECT

  public:
    TgridBalcao(Tform_venda& janela, TqBalcaoItens* modelo, QWidget* parent);

    TqBalcaoItens* modelo() const { return modelo_; }

    // The keys of the grid (gridBalcaoKeyDown): true when the key was used.
    bool gridBalcaoKeyDown(int tecla, Qt::KeyboardModifiers modificadores);
    void gridBalcaoCellClick(const QModelIndex& indice);

    // Column 0 and a new placeholder row.
    void NovaLinhaBalcao();
    // Enter on the product, quantity, discount and final-value columns.
    void LancarProdutoBalcao();
    void ConfirmarQuantidadeBalcao();
    void ConfirmarDescontoBalcao();
    void ConfirmarValorFinalBalcao();
    // The row being changed recomputed and saved (nothing when no row is being changed).
    void RecalcularItemBalcao();
    // The grid on its last row, at the first column.
    void Focar();

  protected:
    void keyPressEvent(QKeyEvent* evento) override;
    bool event(QEvent* evento) override;
    void currentChanged(const QModelIndex& atual, const QModelIndex& anterior) override;

  private:
    void selecionarColuna(int coluna);
    int64_t tabelaEscolhida() const;
    // grade: the variant picked with the product (empty for a typed code).
    void lancar(const std::string& codigo, bool selecionado, int64_t linhaId, const std::string& grade = {});

    Tform_venda& janela_;
    TqBalcaoItens* modelo_;
};

// The counter layout's parts of the sale window: its panel (grid, price table, "Aplicar ST", the
// four totals) built into pnlBalcao, what CarregarVendaAtual shows of the current sale there, and
// the totals.
void MontarPainelBalcao(Tform_venda& janela);
void CarregarVendaAtualBalcao(Tform_venda& janela);
void ExibirTotaisBalcao(Tform_venda& janela);

}  // namespace pdv::sale
