// Gift vouchers: the check of a voucher being sold (value and card code) and the history of a
// card with its available balance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/table/campos_lista.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

// What "Lançar" of the gift-voucher window refuses, and where the focus goes back.
enum class CampoValePresente { Nenhum, Valor, Codigo };
struct ValidacaoValePresente {
    CampoValePresente campo = CampoValePresente::Nenhum;  // Nenhum: accepted
    std::string mensagem;
};
// The value (typed text, read as every typed amount is: platform::format::valorDigitado) must be
// above 0: "Valor Presente não informado", as for an empty text or one that is no amount; an
// amount money cannot hold is "Valor Invalido". The card code (blanks removed at both ends) is
// empty (a standalone voucher) or has at least 10 characters: "Codigo Vale Credito Invalido".
ValidacaoValePresente ValidarValePresente(const std::string& valor, const std::string& codigo);

// The movement list of a card, grid columns in order: "Data" datacriacao, "Cliente" cliente,
// "Unidade" n_unidade, "ID Venda" venda_id, "Operação" operacao, "Valor" valor, "Saldo" saldo.
const std::vector<platform::table::CampoLista>& CamposMovimentosValePresente();

// A card's history: GET finance/gift-voucher/<code, blanks removed at both ends>/historic. On
// success the list is emptied and filled from the reply (an array; datacriacao as the local time
// at -03:00) and the text to show is returned: "Sem Movimentação ou invalido" for no movement,
// else "Saldo Disponivel: " + the last movement's saldo as money. A refusal or no reply: nothing,
// with falha its failure text (the back office's "msg", else the reply, else why none came), the
// list untouched.
std::optional<std::string> ConsultarValePresente(platform::table::Table& movimentos,
                                                 const std::string& codigo, std::string& falha,
                                                 const startup::WaitFor& waitFor = {});

}  // namespace pdv::accounts
