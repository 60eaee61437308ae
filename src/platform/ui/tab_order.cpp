/*
 * Links each stop to the one after it through setTabOrder; with fewer than two stops nothing
 * changes.
 */
#include "platform/ui/tab_order.h"

#include <QWidget>

namespace pdv::platform::ui {

void ordemTab(std::span<QWidget* const> paradas) {
    QWidget* anterior = nullptr;
    for (QWidget* parada : paradas) {
        if (anterior) QWidget::setTabOrder(anterior, parada);
        anterior = parada;
    }
}

}  // namespace pdv::platform::ui
