// A grid model over a table whose cells take their text colour from a rule of the window.
#pragma once

#include <QBrush>

#include <functional>
#include <optional>

#include "platform/table/table_model.h"

namespace pdv::sale {

class ModeloCorTexto : public platform::table::TableModel {
  public:
    // The colour of a cell's text, or nothing for the grid's own.
    using Regra = std::function<std::optional<QColor>(const platform::table::Table&, int linha, int coluna)>;

    ModeloCorTexto(platform::table::Table& tabela, Regra regra, QObject* parent = nullptr)
        : TableModel(tabela, parent), regra_(std::move(regra)) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ForegroundRole && index.isValid() && !table().isEmpty())
            if (const std::optional<QColor> cor = regra_(table(), index.row(), index.column()))
                return QBrush(*cor);
        return TableModel::data(index, role);
    }

  private:
    Regra regra_;
};

}  // namespace pdv::sale
