/*
 * Turns the ticked rows of the selection window into items of the open sale. ItemDaSelecao builds
 * each item from its row. InserirItensSelecionados skips rows that are not ticked or are already
 * on the sale, inserts the rest, and commits them all together at the end.
 */
#include "conditional/faturar_condicional.h"

#include <utility>

#include "platform/db/transaction.h"
#include "platform/text/ascii.h"
#include "sale/draft/venda_tabela.h"
#include "sale/item/item_add.h"
#include "startup/base/udm.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::conditional {

namespace json = platform::json;
using platform::text::trimBlanks;

// The item starts as a full copy of the row, so every field of the row is carried over before the
// sale fields are set.
json::Object ItemDaSelecao(const json::Object& linha, int64_t vendaId) {
    json::Object item = linha;
    startup::TSessao& sessao = startup::Sessao();
    item.set("hibrido_venda_id", vendaId);
    item.set("status", "rascunho");
    item.set("armazenamento_id", sessao.ArmazenamentoId());
    item.set("pdv_id", sessao.PdvId());
    item.set("origem", "");
    // Each pass appends to the description built so far: "CAMISA" with "COR"/"AZUL" and then
    // "TAM"/"M" becomes "CAMISA COR AZUL TAM M".
    for (const auto& [desc, grade] :
         {std::pair{"desc_grade_1", "grade_1"}, std::pair{"desc_grade_2", "grade_2"}}) {
        const std::string descricaoGrade(trimBlanks(linha[desc].asString()));
        if (descricaoGrade.empty()) continue;
        item.set("descricao", std::string(trimBlanks(item["descricao"].asString())) + " " + descricaoGrade +
                                  " " + std::string(trimBlanks(linha[grade].asString())));
    }
    return item;
}

int InserirItensSelecionados(const json::Array& linhas, int64_t vendaId) {
    // All inserts share this transaction; they reach the database only at the commit below.
    platform::db::Transaction tx(startup::banco());
    int inseridos = 0;
    for (const json::Value& v : linhas) {
        const json::Object& linha = v.asObject();
        if (!linha["seleciona"].asBoolean()) continue;
        if (sale::ItemCondicionalLancado(vendaId, linha["condicional_item_id"].asInteger())) continue;
        json::Object item = ItemDaSelecao(linha, vendaId);
        sale::InserirItemCondicional(item);
        ++inseridos;
    }
    // Reached only when every insert succeeded; an exception earlier skips the commit.
    tx.commit();
    return inseridos;
}

}  // namespace pdv::conditional
