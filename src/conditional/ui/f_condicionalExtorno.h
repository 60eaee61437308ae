// The give-back window: the items still with the customer, the code field that marks the pieces
// coming back scan by scan, the "Devolvendo" column as the only one edited (between 0 and what the
// customer holds), and "Devolver" (F6), which sends the marked quantities in one request.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::conditional {

class Tf_condicionalExtorno : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_condicionalExtorno(QWidget* parent = nullptr);
    ~Tf_condicionalExtorno() override;

    // The give-back of a conditional: the window loaded and shown modally, then "Reemprimir"
    // (Yes prints the conditional's receipt again).
    static void AbrirDevolucao(int64_t condicionalId);

    // Stores the id and loads the items still to invoice from the back office (behind the wait
    // window). False when the back office refused (it was said).
    bool Carregar(const std::string& id);
    // One scan of the code field (LerCodigoDevolucao), then the totals.
    bool LerCodigo();
    void AtualizarTotais();

    std::string CondicionalId;
    std::atomic<int> Processando{0};
    platform::table::Table qItens;
    QTableView* gridItens;
    QLineEdit* ed_codigo;
    QLabel* lTotalItens;
    QLabel* LDevolvendo;
    QLabel* lItensPendente;
    QAction* ac_devolver;
    QAction* ac_sair;
    QPushButton* btDevolver;
    QPushButton* btSair;

  public slots:
    void ed_codigoReturn();
    void ac_devolverExecute();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // A typed "Devolvendo" outside 0 .. what the customer holds is refused and put back.
    void conferirEdicao(int linha);

    platform::table::TableModel* modelo_;
    std::vector<double> aceitas_;  // the last accepted "Devolvendo" of each row
};

}  // namespace pdv::conditional
