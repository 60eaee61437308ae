// The conditional editor: one conditional sale or reservation as the back office keeps it, its
// pending, given-back and invoiced items, and the entry that adds items (sent at once) and removes
// them. The window redraws itself only from a reply that is the conditional's document; the
// conditional's number is kept in a field of its own.
#pragma once

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::conditional {

class Tf_condicional : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_condicional(QWidget* parent = nullptr);
    ~Tf_condicional() override;

    // Shows the document (a conditional's, with its "id") modally.
    static void Executar(const platform::json::Object& documento);
    // Loads the conditional of that number from the back office (behind the wait window) and
    // shows it modally; a refusal is said and nothing opens.
    static void Abrir(int64_t condicionalId);
    // Prints the receipt of the conditional of that number (behind the wait window).
    static void ImprimirRecibo(int64_t condicionalId);

    // Fills the header, the three lists and the totals from Documento; the pending list's cursor
    // on its last row when ultimo is set, else on its first.
    void CarregarDocumento(bool ultimo);
    // The product entry: with price editing, the product is consulted and shown with its quantity
    // and price for Registrar; otherwise it is added at once (quantity 1, the table price).
    void EntrarProduto(const std::string& texto);
    void ConsultarProduto(const std::string& produto, const std::string& grade);
    void RegistrarItem(const std::string& produto, const std::string& grade, double quantidade, double preco);
    void LimparEntrada();
    void ExibirEntrada(const std::string& grade);

    int64_t CondicionalId = 0;
    platform::json::Object Documento;
    platform::json::Object Produto;
    bool PermitirEditarPreco = false;

    platform::table::Table cds_itens, cds_cancelado, cds_faturado;
    QLabel *lblCondicionalID, *lblDataEmissao, *lblCliente, *lblVendedor, *lblUnidade, *lblStatus;
    QLabel *lblTotal, *lblPecas;
    QTabWidget* PageControl1;
    QTableView *gridPendente, *gridCancelado, *gridFaturados;
    QPlainTextEdit* mObservacao;
    QLineEdit *ed_ProdutoID, *edt_Quantidade, *edt_PrecoVenda;
    QLabel *lblProduto, *lblMarca, *lblGrade;
    // The captions of the entry: "Marca", "Grade/Variação", "Quantidade" and "Valor Venda" while a
    // product is shown, empty otherwise.
    QLabel *lblTituloMarca, *lblTituloGrade, *lblTituloQuantidade, *lblTituloValor;
    QPushButton *btRegistra, *btFechar, *btImprimir;
    QPushButton* btHistorico;  // the customer's history
    QAction *ac_buscaProduto, *ac_removeItem, *ac_Imprimir, *ac_cancelar, *ac_CancelarEsc;

  public slots:
    void ed_ProdutoIDReturn();
    void btRegistraClick();
    void ac_buscaProdutoExecute();
    void ac_removeItemExecute();
    void ac_ImprimirExecute();
    void btHistoricoClick();
    // A click (or Enter) in the "Venda ID" column of the invoiced list prints that sale again.
    void gridFaturadosCellClick(const QModelIndex& indice);

  protected:
    void showEvent(QShowEvent* event) override;
    // Delete in the pending list removes its selected item.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The parts of the window, built in this order by the constructor.
    QGridLayout* montarCabecalho();
    void montarGrades();
    QWidget* montarEntrada();
    QHBoxLayout* montarAcoes();

    // Takes a reply as the new document when it is one; false otherwise (said).
    bool TrocarDocumento(const std::string& resposta);
    // The variant pick of a 202 reply: the chosen product and grade, or nothing.
    bool EscolherVariante(const std::string& resposta, std::string& produto, std::string& grade);

    platform::table::TableModel *mItens_, *mCancelado_, *mFaturado_;
};

}  // namespace pdv::conditional
