// The price consultation: a product as the back office knows it (description, brand, collection,
// reference, creation date, stock, quantity lent on conditional sales, the price in the terminal's
// price table and in every table on request, the stock per grade variant, the pictures and a free
// HTML note), with its average cost, its stock in the other branches and the customers holding it
// on conditional sale.
//
// Opened without a code it reads the code typed on the keyboard (Enter looks it up); through
// ConsultarPreco it is given a code and looks it up at once.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "sale/ui/classImagem.h"
#include "startup/backoffice/backoffice.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace seams {
// Shows the customers that hold the product on conditional sale (of that variant, when gradeId is
// above 0). Empty: the operator is told it is not available.
inline platform::seam::Seam<void(int64_t produtoId, int64_t gradeId)> productHolders{"productHolders"};
}  // namespace seams

// The product's free note: HTML shown as it is, but no script runs and nothing is loaded, neither
// from the network nor from files (pictures and style sheets stay empty), and links are not
// followed.
class TNotaHtml : public QTextBrowser {
    Q_OBJECT
  public:
    explicit TNotaHtml(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // How many resources the note asked for (each refused).
    int RecursosRecusados = 0;
};

class TfrmConsultaPreco : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmConsultaPreco(QWidget* parent = nullptr);
    ~TfrmConsultaPreco() override;

    // Look up the code already in lCodigo as soon as the window shows; keyboard entry is off.
    bool ConsultaDireta = false;
    std::string ProdutoId;     // "id" of the product shown
    std::string EmpresaId;     // "empresa_id" of the product shown
    std::string TabelasTexto;  // one line per price table, when the product has more than one
    bool TemCondicional = false;
    std::unique_ptr<TClasseExibeImagem> Imagens;

    QLabel* lCodigo;  // the typed code
    QLabel* lblInforme;
    QLabel* lProduto;
    QLabel* pnlPreco;
    QLabel* lblDisplayMarca;
    QLabel* lblDisplayColecao;
    QLabel* lblDisplayReferencia;
    QLabel* lblDisplayCriacao;
    QLabel* lblDisplaySaldoDisponivel;
    QLabel* lblDisplayCondicional;
    QLabel* lblMarca;
    QLabel* lblColecao;
    QLabel* lblReferencia;
    QLabel* lblCriacao;
    QLabel* lblSaldoDisponivel;
    QLabel* lblCondicional;
    QFrame* pnlImg;
    QLabel* Image2;
    QPushButton* btAnterior;
    QPushButton* btProxima;
    QTableView* RxDBGrid1;
    QPushButton* btVerClienteGrid;
    QPushButton* btTabelas;
    TNotaHtml* dadosAdicionais;
    QPushButton* btVerCusto;
    QPushButton* btVerEstoque;
    QAction* escFechar;  // Esc
    QAction* acAmpliar;  // Alt+Z: the picture enlarged, as a double-click on it
    // F9: who holds the product on conditional sale, as a click on the quantity lblCondicional.
    QAction* acCondicional;
    // grade_1, grade_2, Saldo, condicional, id.
    platform::table::Table qGrade;

    // The window with a code looked up at once, modally.
    static void ConsultarPreco(const std::string& codigo, QWidget* parent = nullptr);
    // The window waiting for a typed code, modally.
    static void Executar(QWidget* parent = nullptr);

    // Looks the code in lCodigo up and shows the product, or the refusal in red in lProduto.
    void Consultar();
    // Empties the display; with titulo the product title too.
    void Limpar(bool titulo);
    // A typed key as the window takes it when codes are typed: true when it was consumed.
    bool TeclaDigitada(int tecla, const QString& texto);

    // A call of the back office is under way (the window starts nothing else meanwhile).
    bool Esperando() const { return espera_.ocupada(); }

  public slots:
    void btVerCustoClick();
    void btVerEstoqueClick();
    void btVerClienteGridClick();
    void lblCondicionalClick();
    void btTabelasClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // The parts of the window, built in this order by the constructor.
    QGridLayout* montarDados();
    void montarBotoes();
    void montarImagens();
    void montarGrade();
    void montarAtalhos();
    void montarDisposicao(QGridLayout* dados);

    void Mostrar(platform::json::Object& produto);
    void abrirClientes(int64_t grade);
    void executar(const std::function<void()>& trabalho) const { espera_.executar(trabalho); }

    std::unique_ptr<platform::table::TableModel> modelo_;
    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::sale
