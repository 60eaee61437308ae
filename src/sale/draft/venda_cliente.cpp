#include "sale/draft/venda_cliente.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/udm.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace db = platform::db;

namespace {

std::string aparado(const std::string& s) {
    return std::string(platform::text::trimBlanks(s));
}

// One statement on the draft's row with its values bound; the key goes last.
void atualizarVenda(const std::string& atribuicoes, std::vector<db::Param> valores, int64_t vendaId) {
    db::Query q(startup::banco());
    q.setSql("update vendas set " + atribuicoes + " where hibrido_id = ?");
    valores.emplace_back(vendaId);
    q.bindAll(valores);
    q.execSql();
}

db::Param idCliente(const std::string& clienteId) {
    const auto numero = platform::text::parseWhole(aparado(clienteId));
    return numero ? db::Param(*numero) : db::Param(nullptr);
}

}  // namespace

bool ConversaoCondicional(platform::json::Object& venda) {
    const int64_t modalidade = venda.integer("modalidade_id");
    return modalidade == 3 || modalidade == 4;
}

void AlterarClienteVenda(int64_t vendaId, const PessoaEscolhida& pessoa) {
    if (pessoa.id > 0)
        atualizarVenda(
            "cliente_id = ?, cliente_codigooff = null, cliente_endereco_entrega_id = null, "
            "cliente_endereco_id = null",
            {pessoa.id}, vendaId);
    else
        atualizarVenda(
            "cliente_codigooff = ?, cliente_id = null, cliente_endereco_entrega_id = null, "
            "cliente_endereco_id = null",
            {aparado(pessoa.codigoOff)}, vendaId);
}

void AlterarCpfVenda(int64_t vendaId, const std::string& cpf) {
    startup::TSessao& sessao = startup::Sessao();
    const int64_t serie = platform::text::parseWhole(sessao.SerieFiscal(3, false)).value_or(0);
    const int64_t conversao = platform::text::parseWhole(sessao.SerieFiscal(2, false)).value_or(0);

    db::Database& banco = startup::banco();
    db::Transaction transacao(banco);
    db::Query atual(banco);
    atual.setSql("select serie_id, id, documento from vendas where hibrido_id = ?");
    atual.bind(1, vendaId);
    atual.open();
    if (atual.eof()) return;
    const int64_t serieAtual = atual.fieldByName("serie_id").asInteger();
    const std::string idAtual = aparado(atual.fieldByName("id").asString());
    const std::string documentoAtual = aparado(atual.fieldByName("documento").asString());
    atual.close();

    if (serieAtual == serie) {
        atualizarVenda("cpf = ?, serie_id = ?, serie_conversao_id = ?, modelo_conversao_id = 2",
                       {cpf, serie, conversao}, vendaId);
    } else {
        // The draft leaves its series: its number belongs to that one.
        const int64_t documento = sessao.ProximoDocumento(serie);
        const bool idDoDocumento = idAtual.empty() || idAtual == documentoAtual;
        if (idDoDocumento)
            atualizarVenda(
                "cpf = ?, serie_id = ?, serie_conversao_id = ?, modelo_conversao_id = 2, documento = ?, id = "
                "?",
                {cpf, serie, conversao, documento, documento}, vendaId);
        else
            atualizarVenda(
                "cpf = ?, serie_id = ?, serie_conversao_id = ?, modelo_conversao_id = 2, documento = ?",
                {cpf, serie, conversao, documento}, vendaId);
    }
    transacao.commit();
}

void GravarEnderecos(int64_t vendaId, int64_t enderecoId) {
    atualizarVenda("cliente_endereco_entrega_id = ?, cliente_endereco_id = ?", {enderecoId, enderecoId},
                   vendaId);
}

void GravarEndereco(int64_t vendaId, bool entrega, int64_t enderecoId) {
    atualizarVenda(entrega ? "cliente_endereco_entrega_id = ?" : "cliente_endereco_id = ?", {enderecoId},
                   vendaId);
}

std::string TextoEndereco(const std::string& endereco, const std::string& numero, const std::string& bairro,
                          const std::string& cidade, const std::string& uf) {
    return aparado(endereco) + "," + aparado(numero) + " - " + aparado(bairro) + ", " + aparado(cidade) +
           "," + aparado(uf);
}

std::vector<EnderecoCliente> CarregarEnderecos(const std::string& clienteId) {
    std::vector<EnderecoCliente> lista;
    db::Query q(startup::banco());
    q.setSql(
        "select * from pessoas_endereco pe where pe.ativo = 'true' and pe.pessoa_id = ? "
        "and trim(coalesce(pe.cep, '')) <> '' order by principal desc, id");
    q.bind(1, idCliente(clienteId));
    for (q.open(); !q.eof(); q.next())
        lista.push_back({q.fieldByName("id").asInteger(),
                         TextoEndereco(q.fieldByName("endereco").asString(),
                                       q.fieldByName("numero").asString(), q.fieldByName("bairro").asString(),
                                       q.fieldByName("cidade").asString(), q.fieldByName("uf").asString())});
    return lista;
}

std::optional<int64_t> SelecionarEnderecoPrincipal(int64_t vendaId, const std::string& clienteId) {
    const std::vector<EnderecoCliente> enderecos = CarregarEnderecos(clienteId);
    if (enderecos.empty()) return std::nullopt;
    GravarEnderecos(vendaId, enderecos.front().id);
    return enderecos.front().id;
}

void AlterarEntregaVenda(int64_t vendaId, bool entrega) {
    db::Database& banco = startup::banco();
    db::Transaction transacao(banco);
    atualizarVenda("entrega = ?", {db::boolText(entrega)}, vendaId);
    db::Query itens(banco);
    itens.setSql("update venda_itens set entrega = ? where hibrido_venda_id = ?");
    itens.bind(1, db::boolText(entrega));
    itens.bind(2, vendaId);
    itens.execSql();
    transacao.commit();
}

void AlterarAplicarStVenda(int64_t vendaId, bool aplicar) {
    atualizarVenda("aplicar_st = ?", {db::boolText(aplicar)}, vendaId);
}

void AlterarOperacaoVenda(int64_t vendaId, bool entrada) {
    atualizarVenda("entrada_saida = ?", {std::string(entrada ? "E" : "S")}, vendaId);
}

void AlterarDadosAdicionaisVenda(int64_t vendaId, const std::string& texto) {
    atualizarVenda("dados_adicionais = ?", {texto}, vendaId);
}

int64_t CodigoClienteHistorico(platform::json::Object& venda) {
    const auto numero = platform::text::parseWhole(aparado(venda.str("cliente_id")));
    return numero ? *numero : 1;
}

}  // namespace pdv::sale
