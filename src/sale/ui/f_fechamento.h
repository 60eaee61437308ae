// The closing wizard: the modal window in which an operator closes one draft of the sale window
// in three steps (payment term and values; what is paid now; summary and instalments).
#pragma once

#include <QDialog>

#include <string>

namespace pdv::sale {

// The four totals the sale window hands to the wizard's calculator.
struct TotaisFechamento {
    double TotalBruto = 0;
    double TotalDescontavel = 0;
    double TotalPromocional = 0;
    double DescontoItens = 0;
};

class Tf_fechamento : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_fechamento(QWidget* parent = nullptr);
    ~Tf_fechamento() override;

    std::string VendaId;      // the draft's hibrido_id
    bool Finalizada = false;  // the sale was saved and queued (or the edited quote sent)

    // Creates the wizard without owner, hands it the sale and its totals, shows it modally and
    // frees it. True when the sale was finished (the caller reloads its drafts).
    static bool Executar(const std::string& vendaId, const TotaisFechamento& totais);
};

}  // namespace pdv::sale
