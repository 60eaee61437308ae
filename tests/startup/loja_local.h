// A terminal of the sample shop for the upload-queue tests: the shop's tables and rows in the
// local database, conf.ini pointing every host at a sample back office, the operator's session,
// and local sales made the way the closing wizard leaves them (sale, items, payments,
// instalments, approvals).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/rotinas.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/db_values.h"
#include "support/files.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

namespace loja {

namespace db = platform::db;
namespace json = platform::json;
using namespace pdv::startup;

// conf.ini beside the program: every host is the back office at url.
inline void escreverConf(const std::filesystem::path& pasta, const std::string& url) {
    writeFile(pasta / "conf.ini", clientConf(url));
}

// The shop's tables and rows in this home's database (the data module must exist).
inline void carregarLoja(const SampleShop& shop) {
    StructureResult r = AplicarEstrutura(shop.ddl());
    if (!r.ok) throw std::runtime_error("estrutura: " + r.erro);
    for (const json::Value& item : shop.ddl()) {
        const std::string tabela = item.asObject()["item"].asString();
        json::Array linhas = shop.rows(tabela);
        if (linhas.empty()) continue;
        TConexao c;
        c.InserirLote(tabela, linhas);
    }
}

// The sample operator's session at the terminal with that token.
inline void abrirSessao(const std::string& token) {
    TSessao& s = createSession();
    pdv::test::terminalDaSessao(token);
    s.UsuarioEmail = "operador@loja.exemplo";
    s.UsuarioSenha = "1234";
    s.UsuarioId = 1;
    Producao = true;
}

// The local database of this home, through the shared readers (support/db_values.h).
inline void sql(const std::string& texto, SqlValues valores = {}) {
    execute(banco(), texto, valores);
}
inline std::string valor(const std::string& texto, SqlValues valores = {}) {
    return value(banco(), texto, valores);
}
inline int64_t contar(const std::string& tabela, const std::string& filtro = "1 = 1",
                      SqlValues valores = {}) {
    return count(banco(), tabela, filtro, valores);
}

// A draft sale (status 'rascunho') of company 1 at terminal 7, by operator 1 in series 3, for the
// customer, price table and stock location given, dated now by the shop clock as the sale window
// dates its drafts (an instant in UTC). Returns its hibrido_id.
inline int64_t novoRascunho(int64_t cliente = 1, int64_t tabela = 1, int64_t armazenamento = 1) {
    db::Query q(banco());
    q.setSql(
        "insert into vendas (status, empresa_id, pdv_id, operador_id, cliente_id, tabela_id, "
        "armazenamento_id, serie_id, data_emissao) values ('rascunho', 1, 7, 1, ?, ?, ?, 3, ?)");
    q.bind(1, cliente);
    q.bind(2, tabela);
    q.bind(3, armazenamento);
    q.bind(4, AgoraIso());
    q.execSql();
    return q.lastInsertRowId();
}

// From now on every `evento` ("insert" or "delete") on tabela notes, in the table modo_gravacao,
// the synchronous level and the journal mode of the connection that ran it: a trigger runs on the
// writer's own connection, whichever thread that is.
inline void anotarModoDaConexao(const std::string& tabela, const std::string& evento) {
    sql("create table if not exists modo_gravacao (tabela text, synchronous integer, journal_mode text)");
    sql("create trigger anotar_" + evento + "_" + tabela + " after " + evento + " on " + tabela +
        " begin insert into modo_gravacao values ('" + tabela +
        "', (select synchronous from pragma_synchronous), (select journal_mode from pragma_journal_mode)); "
        "end");
}
// What was noted, as "tabela|synchronous|journal_mode", each once, sorted.
inline std::vector<std::string> modosAnotados() {
    return rows(banco(), "select distinct * from modo_gravacao order by 1, 2, 3");
}

// A closed local sale of two items to a customer with address and phone, paid in cash (one
// settlement) and by two instalments (one already paid, status 'P'), with one supervisor approval.
// marca goes into obs. Returns its hibrido_id.
inline int64_t criarVenda(const std::string& marca, double cashback = 0) {
    db::Query q(banco());
    q.setSql(
        "insert into vendas (id, documento, status, empresa_id, pdv_id, operador_id, cliente_id, "
        "cliente_endereco_id, vendedor_id, serie_id, coi_id, prazo_id, meio_pagamento_id, modalidade_id, "
        "obs, "
        "convertida, total_produtos, total_nota, total_lucro, t_cashback) "
        "values (?, ?, 'salva', 1, 1, 1, 3, 2, 50, 3, 1, 3, 3, 1, ?, 'false', 30, 30, 12, 0)");
    static int64_t documento = 100;
    ++documento;
    q.bind(1, documento);
    q.bind(2, documento);
    q.bind(3, marca);
    q.execSql();
    const int64_t venda = q.lastInsertRowId();
    for (int i = 0; i < 2; ++i) {
        sql("insert into venda_itens (hibrido_venda_id, status, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, aliq_desconto, vl_produtos, lucro, vl_cashback) "
            "values (?, '', ?, ?, 2, 7.5, 7.5, 7.5, 10, 15, 6, ?)",
            {venda, int64_t{i + 1}, marca + " item " + std::to_string(i + 1), cashback});
    }
    sql("insert into financeiro_baixa (venda_id, pdv_id, tipo_registro, obs) values (?, 1, 'V', ?)",
        {venda, marca});
    sql("insert into financeiro_baixa_itens (venda_id, valor_pago) values (?, 10)", {venda});
    sql("insert into financeiro_liquidacao (venda_id, valor, tipo_liquidacao, moeda_id) values (?, 10, "
        "'efetivo', 1)",
        {venda});
    sql("insert into financeiro (origem_id, parcela, valor, status) values (?, 1, 10, 'P')", {venda});
    sql("insert into financeiro (origem_id, parcela, valor, status) values (?, 2, 20, 'A')", {venda});
    sql("insert into log_hibrido (referente, tabela, acao, tipo_liberacao) values (?, 'vendas', 'desconto', "
        "'3')",
        {std::to_string(venda)});
    return venda;
}

// Rows of a sale still in the local tables (all seven tables).
inline int64_t linhasLocais(int64_t venda) {
    const std::string id = std::to_string(venda);
    return contar("vendas", "hibrido_id = ?", {venda}) +
           contar("venda_itens", "hibrido_venda_id = ?", {venda}) +
           contar("financeiro_baixa", "venda_id = ?", {venda}) +
           contar("financeiro_baixa_itens", "venda_id = ?", {venda}) +
           contar("financeiro_liquidacao", "venda_id = ?", {venda}) +
           contar("financeiro", "origem_id = ?", {venda}) + contar("log_hibrido", "referente = ?", {id});
}
// What criarVenda writes.
inline constexpr int64_t kLinhasPorVenda = 1 + 2 + 1 + 1 + 1 + 2 + 1;

}  // namespace loja

// The product indexes the terminal's structure check keeps (the item lookup names one).
inline bool verificarIndicesProdutos() {
    startup::StructureChecker verificacao(startup::StructureChecker::Origem::Dados,
                                          [](const std::string&, const std::string&) {}, {});
    return verificacao.VerificarIndicesProdutos();
}

}  // namespace pdv::test
