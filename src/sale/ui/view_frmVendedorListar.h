// The seller picker of the sale window: the collaborators, narrowed at each keystroke by code and
// name and by the company of registration ("Consolidado" lists every company). Enter or a
// double-click on the grid picks the row.
//
//     const std::string id = TfrmVendedorListar::Escolher();  // "" when closed without a pick
//
// Escolher clears Sessao().IdSelecionado, shows the window modally and gives back the id picked
// (the pick also leaves it in IdSelecionado); the caller writes it as the sale's vendedor_id.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>

#include <memory>
#include <string>

#include "startup/database/quv_conexao.h"
#include "startup/ui/base/Frame1.h"

namespace pdv::sale {

class TfrmVendedorListar : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmVendedorListar(QWidget* parent = nullptr);
    ~TfrmVendedorListar() override;

    static std::string Escolher();

    std::string Escolhido;  // the id picked; empty until a row is picked

    // Runs the search with the edits and the company choice into Conexao's main query and shows
    // its rows in the grid.
    void Pesquisar();

    std::unique_ptr<startup::TConexao> Conexao;  // while the window is shown
    QLineEdit* edtCodigo;
    QLineEdit* edtVendedor;
    startup::TFrame1* Frame1_1;
    QTableWidget* RxDBGrid1;  // ID, Nome and the hidden Registro

  public slots:
    void FormShow();
    void RxDBGrid1DblClick();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    bool carregando_ = false;
};

}  // namespace pdv::sale
