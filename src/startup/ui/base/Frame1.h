// The company frame: an "Empresa" label and a lookup box over the local companies, optionally
// headed by the "Consolidado" choice (id -1).
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>

#include <memory>
#include <string>
#include <string_view>

#include "platform/table/table.h"
#include "platform/table/table_model.h"

namespace pdv::startup {

class TFrame1 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame1(QWidget* parent = nullptr);
    ~TFrame1() override;

    // Fills qEmpresa from the local table empresa (a first row -1 "Consolidado" when asked) and
    // selects the first company. Database errors are raised.
    void Carregar(bool consolidado);

    // The selected company's id as text ("-1" for "Consolidado", "" when nothing is selected).
    std::string EmpresaSelecionada() const;
    std::string CodigoEmpresa() const;

    // Selects the row whose id has this text (blanks around it ignored); nothing is selected and
    // false is returned when no row has it.
    bool selectCompany(std::string_view id);

    QLabel* Label1;
    QComboBox* RxDBLookupCombo1;      // shows descricao, keyed by id
    platform::table::Table qEmpresa;  // id (integer), descricao (text)
    std::unique_ptr<platform::table::TableModel> dsempresa;
};

}  // namespace pdv::startup
