#include "sale/ui/f_fechamento.h"

#include "platform/dialogs/dialogs.h"

namespace pdv::sale {

Tf_fechamento::Tf_fechamento(QWidget* parent) : QDialog(parent) {}

Tf_fechamento::~Tf_fechamento() = default;

bool Tf_fechamento::Executar(const std::string&, const TotaisFechamento&) {
    platform::dialogs::information("Fechamento de venda não disponível nesta versão");
    return false;
}

}  // namespace pdv::sale
