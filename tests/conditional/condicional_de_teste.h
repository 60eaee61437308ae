// A conditional of the sample shop as the windows fill one, for the tests that make it on a sample
// back office.
#pragma once

#include <cstdint>

#include "conditional/controller_condicional.h"

namespace pdv::test {

// Who and what a test's conditional is for; company 1 and price table 1 always.
struct DadosCondicional {
    int64_t cliente = 2;
    int64_t vendedor = 5;
    int64_t tipo = conditional::kTipoCondicional;  // 2: a reservation
    int64_t canal = 3;
};

// The conditional filled, not yet made: the test makes it (Criar) and checks it was made.
inline conditional::TCondicional condicionalDeTeste(const DadosCondicional& dados = {}) {
    conditional::TCondicional c;
    c.EmpresaId = 1;
    c.TabelaPrecoId = 1;
    c.ClienteId = dados.cliente;
    c.VendedorId = dados.vendedor;
    c.TipoOperacao = dados.tipo;
    c.CanalVendaId = dados.canal;
    return c;
}

}  // namespace pdv::test
