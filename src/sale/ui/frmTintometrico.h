// The tinting window: the operator chooses a tinting system, one of its colour collections, a
// colour by its code, the base product and its packaging, and asks the tinting service for the
// price of one unit; "&Confirmar" hands the priced product back to the sale window. Each step
// opens once the one before it was taken and locks the choices before it; the clear button goes
// back to the first step. Every call to the service runs behind the wait window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdint>
#include <string>

#include "platform/table/table_model.h"
#include "sale/draft/controller_tintometrico.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

// A combo that can be locked on its choice (read-only) apart from being switched off; it takes
// input only while it is enabled and not read-only.
class ComboTintometrico : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void setReadOnly(bool somenteLeitura);
    void setActive(bool ativo);
    bool isReadOnly() const { return somenteLeitura_; }
    bool isActive() const { return ativo_; }

  private:
    void aplicar() { QComboBox::setEnabled(ativo_ && !somenteLeitura_); }
    bool somenteLeitura_ = false;
    bool ativo_ = true;
};

class TfrmTintometrico : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmTintometrico(QWidget* parent = nullptr);
    ~TfrmTintometrico() override;

    // Shows the window modally and gives what the operator confirmed (ProdutoId 0: nothing).
    static ResultadoTintometrico Executar(QWidget* parent);

    // The lists the service fills.
    ListasTintometrico listas;

    std::string CodCor;   // "codCor" of the colour found
    std::string CodBase;  // codBase of the chosen product
    // The result.
    int64_t ProdutoId = 0;
    std::string Descricao;
    double ValorTotal = 0;
    double CustoTotal = 0;

    ComboTintometrico* cbTintoMetrico;  // descricao, keyed by id
    ComboTintometrico* cbColecao;       // nomeColecao, keyed by codColecao
    ComboTintometrico* cbTipoBase;      // nomeProduto, keyed by codProduto
    ComboTintometrico* cbEmbalagem;     // descricaoEmbalagem, keyed by codEmbalagem
    QLineEdit* edtCodigoCorUsuario;
    QLineEdit* edtNomeCor;
    QLineEdit* edtGrupo;
    QLineEdit* edtMarca;
    QLineEdit* edtBase;
    QFrame* pnlCor;    // the colour swatch
    QLabel* pnlPreco;  // the price of one unit
    QPushButton* btTintometrico;
    QPushButton* btColecao;
    QPushButton* btCodigoCor;
    QPushButton* btBuscaPreco;
    QPushButton* BitBtn5;  // clear
    QPushButton* btConfirma;
    QTableView* gridItens;
    platform::table::TableModel* modeloItens;

    // Back to the first step; the systems stay loaded.
    void Reiniciar();

  public slots:
    void FormShow();
    void btTintometricoClick();
    void btColecaoClick();
    void btCodigoCorClick();
    void cbTipoBaseSelect();
    void cbEmbalagemSelect();
    void btBuscaPrecoClick();
    void btConfirmaClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int resultado) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarCampos(QVBoxLayout* raiz);
    void montarGrade(QVBoxLayout* raiz);
    void montarRodape(QVBoxLayout* raiz);
    void ligarPassos();

    void corDoPainel(int r, int g, int b);
    void precoZerado();

    // Runs a step's handler, unless a call to the service is under way.
    void passo(void (TfrmTintometrico::*handler)());

    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::sale
