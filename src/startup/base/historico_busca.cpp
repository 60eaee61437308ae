#include "startup/base/historico_busca.h"

namespace pdv::startup {

namespace {
platform::json::Object historico;
}

platform::json::Object& HistoricoBusca() {
    return historico;
}

void resetSearchHistory() {
    historico.clear();
}

}  // namespace pdv::startup
