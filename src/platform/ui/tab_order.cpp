#include "platform/ui/tab_order.h"

#include <QWidget>

namespace pdv::platform::ui {

void ordemTab(std::initializer_list<QWidget*> paradas) {
    QWidget* anterior = nullptr;
    for (QWidget* parada : paradas) {
        if (anterior) QWidget::setTabOrder(anterior, parada);
        anterior = parada;
    }
}

}  // namespace pdv::platform::ui
