#include "startup/sync/fila_envio.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace json = platform::json;
namespace db = platform::db;

namespace {

// The lookup texts of a sale's row (its terms, payment method, seller, series and the series'
// document model, fiscal operation), after the row's columns, and the joins they come from.
constexpr std::string_view kTextosDaVenda =
    "pp.descricao as n_prazo, mp.descricao as n_meio_pagamento, pe.nome as n_vendedor, "
    "sf.serie as n_serie, md.modelo as modelo, md.id as modeloid, sf.modelo_documento_id as modeloDocumento, "
    "c.descricao as n_coi, md.abreviacao as n_modelo_documento_abreviado, md.descricao as "
    "n_modelo_documento, "
    "pp.tipo_forma as tipo_forma ";
constexpr std::string_view kJuncoesDaVenda =
    "left join prazo_pagamento pp on pp.id = v.prazo_id "
    "left join meios_pagamento mp on mp.id = v.meio_pagamento_id "
    "left join pessoas pe on pe.id = v.vendedor_id "
    "left join serie_fiscal sf on sf.id = v.serie_id "
    "left join modelo_documento md on md.id = sf.modelo_documento_id "
    "left join coi c on c.id = v.coi_id ";
// The row's columns the joins compare, in the order kTextosPorChaves binds them, and the column
// each is compared with.
constexpr TConexao::ChaveDaJuncao kChavesDosTextos[] = {{"prazo_id", "prazo_pagamento", "id"},
                                                        {"meio_pagamento_id", "meios_pagamento", "id"},
                                                        {"vendedor_id", "pessoas", "id"},
                                                        {"serie_id", "serie_fiscal", "id"},
                                                        {"coi_id", "coi", "id"}};

const std::string kConsultaVenda = "select v.*, " + std::string(kTextosDaVenda) + "from vendas v " +
                                   std::string(kJuncoesDaVenda) + "where v.hibrido_id = ?";
// The lookup texts alone, for the keys bound in the order of kChavesDosTextos.
const std::string kTextosPorChaves = "select " + std::string(kTextosDaVenda) +
                                     "from (select ?1 as prazo_id, ?2 as meio_pagamento_id, ?3 as "
                                     "vendedor_id, ?4 as serie_id, ?5 as coi_id) v " +
                                     std::string(kJuncoesDaVenda);

// The customer, its sale address and an active phone with a number: the first combination.
constexpr const char* kConsultaCliente =
    "select * from pessoas p "
    "left join pessoas_endereco pe on pe.id = ? and pe.pessoa_id = p.id "
    "left join pessoas_fone pf on pf.pessoa_id = p.id and pf.ativo = 'true' and trim(coalesce(pf.fone, '')) "
    "<> '' "
    "where p.id = ? limit 1";

constexpr const char* kConsultaItens =
    "select vi.*, round(((vi.aliq_desconto * vi.valor_unitario) / 100) * vi.quantidade, 2) as tdesconto "
    "from venda_itens vi where vi.hibrido_venda_id = ?";
// One item of the sale, as kConsultaItens reads it.
constexpr const char* kConsultaItem =
    "select vi.*, round(((vi.aliq_desconto * vi.valor_unitario) / 100) * vi.quantidade, 2) as tdesconto "
    "from venda_itens vi where vi.hibrido_id = ?";

void abrir(TConexao& c, const std::string& sql, std::initializer_list<db::Param> valores) {
    c.Qry.clearSql();
    c.Qry.setSql(sql);
    c.Qry.bindAll(valores);
    c.Qry.open();
}

json::Array linhas(TConexao& c, const std::string& sql, db::Param valor) {
    abrir(c, sql, {std::move(valor)});
    json::Array out = TConexao::DataSetParaJson(c.Qry);
    c.Qry.close();
    return out;
}

void removerTodos(json::Object& o, std::string_view nome) {
    o.removeAll(nome);
}

// The sale document's text, appended to out, without the certificate's password: when the
// first certificate member holds one, every certificate object is written without its "senha"
// members. Only those objects are copied; the rest is written as it stands.
void escreverDocumentoVenda(json::Writer& w, const json::Object& documento) {
    const json::Value* certificado = documento.find("certificado");
    if (!certificado || !certificado->isObject() || !certificado->asObject().contains("senha")) {
        w.object(documento);
        return;
    }
    char antes = '{';
    for (const auto& [nome, v] : documento) {
        w.name(nome, antes);
        antes = ',';
        if (json::equalsIgnoreCase(nome, "certificado") && v.isObject()) {
            json::Object semSenha = v.asObject();
            removerTodos(semSenha, "senha");
            w.object(semSenha);
        } else {
            w.value(v);
        }
    }
    w.raw('}');
}

int64_t inteiro(const std::string& texto) {
    const auto v = platform::text::parseWhole(texto);
    if (!v) throw std::invalid_argument("'" + texto + "' is not a valid integer value");
    return *v;
}

}  // namespace

namespace {

void escreverEntrada(std::string& texto, std::string_view tipo, const json::Object& valor) {
    json::Writer w(texto);
    w.name(tipo, '{');
    if (tipo == kEntradaVenda) {
        escreverDocumentoVenda(w, valor);
    } else {
        w.object(valor);
    }
    w.raw('}');
}

// Queues the entry, its text written into a buffer this thread keeps: a sale of a hundred items
// makes a text of some hundreds of KB, which a new string grown to that size copied over and over
// into fresh pages. A buffer grown beyond 8 MB is let go.
int64_t enfileirarEntrada(std::string_view tipo, const json::Object& valor) {
    thread_local std::string texto;
    texto.clear();
    escreverEntrada(texto, tipo, valor);
    const int64_t id = upload_queue::insert(texto);
    if (texto.capacity() > 8 * 1024 * 1024) std::string().swap(texto);
    return id;
}

}  // namespace

std::string buildQueueEntry(std::string_view tipo, const json::Object& valor) {
    std::string texto;
    escreverEntrada(texto, tipo, valor);
    return texto;
}

std::string saleDocumentText(const json::Object& documento) {
    std::string texto;
    {
        json::Writer w(texto);
        escreverDocumentoVenda(w, documento);
    }
    return texto;
}

int64_t enqueueEntry(std::string_view tipo, const json::Object& valor) {
    TConexao c;
    return enfileirarEntrada(tipo, valor);
}

namespace {

// The first row of the query as TConexao::RegistroJson reads it (an empty object when there is
// none), read once while its tables stay as they were (FirstRow::readByKind).
json::Object linhaMantida(const std::string& sql, std::span<const db::Param> valores) {
    return FirstRow::readByKind(sql, valores).row();
}

json::Object cabecalhoVenda(TConexao& c, const std::string& hibridoId) {
    abrir(c, kConsultaVenda, {hibridoId});
    if (c.Qry.eof()) MsgErro("Dados da Venda Invalido", "", 500);
    json::Object documento = c.RegistroJson();
    c.Qry.close();

    const std::vector<db::Param> cliente{documento["cliente_endereco_id"].asString(),
                                         documento["cliente_id"].asString()};
    documento.put("cliente", linhaMantida(kConsultaCliente, cliente));
    return documento;
}

void lerItens(TConexao& c, json::Object& documento, const std::string& hibridoId) {
    json::Array itens = linhas(c, kConsultaItens, hibridoId);
    // The finish looks every item up by name again and again: the items, rows of one query, take
    // the first one's name index instead of each hashing its names anew.
    for (std::size_t i = 1; i < itens.size(); ++i)
        itens[i].asObject().indexLike(itens[0].asObject());
    documento.put("itens", std::move(itens));
}

}  // namespace

json::Object MontarCabecalhoVenda(const std::string& hibridoId) {
    TConexao c;
    return cabecalhoVenda(c, hibridoId);
}

namespace {

// The document of a sale from its row as read (documento), with cliente, itens, empresa and
// certificado after it, cliente, empresa and certificado taken from anterior.
json::Object completarDocumento(json::Object&& documento, json::Object&& anterior, json::Array&& itens) {
    const auto mover = [&](std::string_view nome) {
        json::Value* v = anterior.find(nome);
        documento.put(std::string(nome), v ? std::move(*v) : json::Value());
    };
    mover("cliente");
    for (std::size_t i = 1; i < itens.size(); ++i)
        itens[i].asObject().indexLike(itens[0].asObject());
    documento.put("itens", std::move(itens));
    mover("empresa");
    mover("certificado");
    return documento;
}

// The same document from the sale's row read again.
json::Object documentoGravado(TConexao& c, const std::string& hibridoId, json::Object&& anterior,
                              json::Array&& itens) {
    abrir(c, kConsultaVenda, {hibridoId});
    if (c.Qry.eof()) MsgErro("Dados da Venda Invalido", "", 500);
    json::Object documento = c.RegistroJson();
    c.Qry.close();
    return completarDocumento(std::move(documento), std::move(anterior), std::move(itens));
}

// tdesconto as the items' query computes it, from the values the row stores.
constexpr const char* kDescontoDoItem = "select round(((?1 * ?2) / 100) * ?3, 2)";
const std::vector<std::string> kOperandosDoDesconto = {"aliq_desconto", "valor_unitario", "quantidade"};
const std::string kTdesconto = "tdesconto";

bool algumNulo(const std::vector<db::Param>& valores, std::size_t n) {
    return std::any_of(valores.begin(), valores.begin() + static_cast<std::ptrdiff_t>(n),
                       [](const db::Param& g) { return std::holds_alternative<std::nullptr_t>(g); });
}

json::Value descontoDoItem(db::Query& desconto, std::span<const db::Param> operandos) {
    for (int k = 0; k < 3; ++k)
        desconto.bind(k + 1, operandos[static_cast<std::size_t>(k)]);
    desconto.open();
    json::Value v = desconto.field(0).toJson();
    desconto.close();
    return v;
}

}  // namespace

json::Object MontarJsonVendaGravada(const std::string& hibridoId, json::Object&& anterior) {
    TConexao c;
    json::Array itens;
    json::Value* escritos = anterior.find("itens");
    if (escritos && escritos->isArray() && !escritos->asArray().empty() &&
        escritos->asArray()[0].isObject()) {
        // The columns the writes did not set, as the rows hold them, by the item's local key.
        std::unordered_map<std::string, json::Object> naoGravadas;
        {
            std::string sql = "select hibrido_id";
            for (const std::string& coluna :
                 c.ColunasNaoGravadas("venda_itens", escritos->asArray()[0].asObject()))
                sql += ", \"" + coluna + "\"";
            sql += " from venda_itens where hibrido_venda_id = ?";
            for (json::Value& l : linhas(c, sql, hibridoId))
                naoGravadas.emplace(l.asObject()["hibrido_id"].asString(), std::move(l.asObject()));
        }
        db::Query desconto(banco());
        desconto.setSql(kDescontoDoItem);
        std::vector<db::Param> guardados;
        json::Array& escritosArray = escritos->asArray();
        itens.reserve(escritosArray.size());
        for (json::Value& v : escritosArray) {
            const json::Value* id = v.isObject() ? v.asObject().find("hibrido_id") : nullptr;
            const std::string chave = id ? id->asString() : std::string();
            const auto lidos = naoGravadas.find(chave);
            if (v.isObject() && lidos != naoGravadas.end() &&
                c.LerComoGravado("venda_itens", v.asObject(), lidos->second, kOperandosDoDesconto,
                                 guardados) &&
                !algumNulo(guardados, 3)) {
                v.asObject().put("tdesconto", descontoDoItem(desconto, guardados));
                itens.add(std::move(v));
                continue;
            }
            // A row whose stored form is not derived here is read.
            for (json::Value& l : linhas(c, kConsultaItem, chave))
                itens.add(std::move(l));
        }
    } else {
        itens = linhas(c, kConsultaItens, hibridoId);
    }
    return documentoGravado(c, hibridoId, std::move(anterior), std::move(itens));
}

std::optional<json::Object> MontarJsonVendaDerivada(json::Object& anterior, const json::Object& totais,
                                                    const json::Object& lidos, json::Array& itens) {
    TConexao c;
    if (!c.JuncoesNumericas("vendas", kChavesDosTextos)) return std::nullopt;
    // The totals' update comes after the header's: its values stand for those columns.
    for (std::size_t k = 0; k < totais.size(); ++k)
        anterior.set(totais.name(k), totais.value(k));
    std::vector<std::string> chaves;
    for (const TConexao::ChaveDaJuncao& k : kChavesDosTextos)
        chaves.emplace_back(k.coluna);
    json::Object cabecalho;
    std::vector<db::Param> guardadas;
    if (!c.LerComoGravado("vendas", anterior, cabecalho, lidos, chaves, guardadas)) return std::nullopt;
    for (const db::Param& g : guardadas)
        if (std::holds_alternative<std::nullptr_t>(g)) return std::nullopt;
    // The texts of these keys, read once while their tables stay as they were.
    const FirstRow textos = FirstRow::readByKind(kTextosPorChaves, guardadas);
    if (!textos.found()) return std::nullopt;
    const json::Object& lidosPorChaves = textos.row();
    cabecalho.reserve(cabecalho.size() + lidosPorChaves.size());
    for (std::size_t k = 0; k < lidosPorChaves.size(); ++k)
        cabecalho.putCopying(lidosPorChaves.name(k), json::Value(lidosPorChaves.value(k)));
    return completarDocumento(std::move(cabecalho), std::move(anterior), std::move(itens));
}

json::Object MontarJsonVendaGravada(const std::string& hibridoId, json::Object&& anterior,
                                    json::Array&& itens) {
    TConexao c;
    return documentoGravado(c, hibridoId, std::move(anterior), std::move(itens));
}

std::optional<ItensGravados> ItensComoGravados(json::Array& escritos,
                                               const std::vector<json::Object>& naoGravados,
                                               const std::vector<std::string>& nomes,
                                               const AceitarGuardados& aceitar) {
    if (escritos.size() != naoGravados.size()) return std::nullopt;
    // The desconto's operands first, then the columns asked for.
    std::vector<std::string> pedidos = kOperandosDoDesconto;
    pedidos.insert(pedidos.end(), nomes.begin(), nomes.end());
    std::vector<std::size_t> ultimo(pedidos.size());
    for (std::size_t k = 0; k < pedidos.size(); ++k) {
        ultimo[k] = k;
        for (std::size_t m = pedidos.size(); m-- > k + 1;)
            if (json::equalsIgnoreCase(pedidos[m], pedidos[k])) {
                ultimo[k] = m;
                break;
            }
    }
    // Every item's row is found first, no item changed: what changes in an item laid out as its
    // row, or the row made beside an item that is not. The items become their rows only once all
    // are derived.
    struct Linha {
        TConexao::TrocasDaLinha trocas;
        std::optional<json::Object> aParte;
        std::array<db::Param, 3> operandos;  // the desconto's
    };
    TConexao c;
    std::vector<Linha> linhasItens(escritos.size());
    std::vector<std::vector<db::Param>> guardados(escritos.size());
    for (std::size_t i = 0; i < escritos.size(); ++i) {
        if (!escritos[i].isObject()) return std::nullopt;
        const json::Object& escrito = std::as_const(escritos[i]).asObject();
        Linha& l = linhasItens[i];
        std::vector<db::Param>& g = guardados[i];
        // As AtualizarJson writes it but datacriacao, which the row keeps (naoGravados holds it).
        switch (c.TrocasComoGravado("venda_itens", escrito, naoGravados[i], pedidos, g, l.trocas)) {
            case TConexao::NoLugar::NaoDerivado:
                return std::nullopt;
            case TConexao::NoLugar::ForaDeOrdem:
                l.aParte.emplace();
                if (!c.LerComoGravado("venda_itens", escrito, *l.aParte, naoGravados[i], pedidos, g))
                    return std::nullopt;
                break;
            case TConexao::NoLugar::Derivado:
                break;
        }
        // A column asked for twice has its value at its last place.
        for (std::size_t k = 0; k < pedidos.size(); ++k)
            if (ultimo[k] != k) g[k] = g[ultimo[k]];
        if (algumNulo(g, 3)) return std::nullopt;
        std::move(g.begin(), g.begin() + 3, l.operandos.begin());
        g.erase(g.begin(), g.begin() + 3);
    }
    // Asked before any item is taken: a refusal leaves escritos as it stands.
    if (aceitar && !aceitar(guardados)) return std::nullopt;
    db::Query desconto(banco());
    desconto.setSql(kDescontoDoItem);
    ItensGravados r;
    r.itens.reserve(escritos.size());
    for (std::size_t i = 0; i < escritos.size(); ++i) {
        Linha& l = linhasItens[i];
        json::Object item;
        if (l.aParte) {
            item = std::move(*l.aParte);
        } else {
            item = std::move(escritos[i].asObject());
            TConexao::AplicarTrocas(item, std::move(l.trocas));
        }
        // After the table's columns, as the items' query reads it (item holds those columns alone).
        item.putCopying(kTdesconto, descontoDoItem(desconto, l.operandos));
        r.itens.add(std::move(item));
    }
    r.guardados = std::move(guardados);
    return r;
}

json::Object MontarJsonVenda(const std::string& hibridoId) {
    TConexao c;
    return MontarJsonVenda(hibridoId, cabecalhoVenda(c, hibridoId));
}

json::Object MontarJsonVenda(const std::string& hibridoId, json::Object&& cabecalho) {
    TConexao c;
    json::Object documento = std::move(cabecalho);
    lerItens(c, documento, hibridoId);

    const std::vector<db::Param> empresa{std::to_string(Sessao().EmpresaId())};
    documento.put("empresa", linhaMantida("select * from empresa where id = ?", empresa));
    documento.put("certificado", linhaMantida("select * from parametros_certificado ", {}));
    return documento;
}

namespace {

void enfileirarEApagar(TConexao& c, std::string_view tipo, const json::Object& documento,
                       const std::string& hibridoId, int64_t venda, bool enfileirar) {
    if (enfileirar) enfileirarEntrada(tipo, documento);
    c.Executar("delete from venda_itens where hibrido_venda_id = ?", {venda});
    c.Executar("delete from vendas where hibrido_id = ?", {venda});
    c.Executar("delete from financeiro_baixa where venda_id = ?", {venda});
    c.Executar("delete from log_hibrido where referente = ?", {hibridoId});
    c.Executar("delete from financeiro_baixa_itens where venda_id = ?", {venda});
    c.Executar("delete from financeiro_liquidacao where venda_id = ?", {venda});
    c.Executar("delete from financeiro where origem_id = ?", {venda});
}

}  // namespace

void EnfileirarEApagarVenda(std::string_view tipo, const json::Object& documento,
                            const std::string& hibridoId, bool enfileirar) {
    const int64_t venda = inteiro(hibridoId);
    TConexao c;
    enfileirarEApagar(c, tipo, documento, hibridoId, venda, enfileirar);
}

void EnfileirarVenda(json::Object& documento, const std::string& hibridoId, bool enfileirar,
                     FinanceiroDaVenda* gravado, bool chamadorDesfaz) {
    const int64_t venda = inteiro(hibridoId);
    try {
        TConexao c;
        std::optional<db::Transaction> tx;
        if (!chamadorDesfaz || !db::inTransaction(banco())) tx.emplace(banco());

        documento.put("financeiroBaixa",
                      gravado ? std::move(gravado->baixa)
                              : linhas(c, "select * from financeiro_baixa where venda_id = ?", venda));
        documento.put("financeiroBaixaItens",
                      gravado ? std::move(gravado->baixaItens)
                              : linhas(c, "select * from financeiro_baixa_itens where venda_id = ?", venda));
        json::Array liquidacao =
            gravado ? std::move(gravado->liquidacao)
                    : linhas(c, "select * from financeiro_liquidacao where venda_id = ?", venda);
        documento.put("financeiroLiquidacao", liquidacao);
        removerTodos(documento, "pagamento");
        documento.put("pagamento", std::move(liquidacao));
        if (gravado) {
            // status <> 'P': a null status is left out (each row given here holds a text).
            json::Array desdobramento;
            for (const json::Value& l : gravado->financeiro) {
                const json::Value* status = l.isObject() ? l.asObject().find("status") : nullptr;
                if (status && status->isString() && !status->stringRef().empty() &&
                    status->stringRef() != "P")
                    desdobramento.add(l);
            }
            documento.put("financeiro", std::move(gravado->financeiro));
            removerTodos(documento, "desdobramento");
            documento.put("desdobramento", std::move(desdobramento));
        } else {
            documento.put("financeiro", linhas(c, "select * from financeiro where origem_id = ?", venda));
            removerTodos(documento, "desdobramento");
            documento.put("desdobramento",
                          linhas(c, "select * from financeiro where origem_id = ? and status <> 'P'", venda));
        }
        documento.put("serie_fiscal", FirstRow::readAllByKind("select * from serie_fiscal", {}));
        documento.put("log", linhas(c, "select * from log_hibrido where referente = ?", hibridoId));

        AbaterCashback(documento);

        enfileirarEApagar(c, kEntradaVenda, documento, hibridoId, venda, enfileirar);
        if (tx) tx->commit();
    } catch (const std::exception& e) {
        try {
            GravarLog("EnfileirarVenda " + std::to_string(venda) + ": " + e.what());
        } catch (...) {
        }
        throw;
    }
}

void AbaterCashback(json::Object& documento) {
    if (documento["convertida"].asBoolean()) return;
    // Summed as money, so the sale's figure is the items' cashback to the cent.
    platform::format::Centesimos4 soma = 0;
    json::Value& itens = documento["itens"];
    if (itens.isArray()) {
        for (json::Value& elemento : itens.asArray()) {
            if (!elemento.isObject()) continue;
            json::Object& item = elemento.asObject();
            const double cashback = item["vl_cashback"].asNumber();
            const double quantidade = item["quantidade"].asNumber();
            double porUnidade = quantidade != 0 ? cashback / quantidade : 0;
            if (!(porUnidade > 0)) porUnidade = 0;
            soma += platform::format::paraFixo(cashback);
            item["valor_final"] = item["valor_final"].asNumber() - porUnidade;
            item["lucro"] = item["lucro"].asNumber() - cashback;
            item["vl_produtos"] = item["vl_produtos"].asNumber() - cashback;
        }
    }
    const double total = platform::format::deFixo(soma);
    for (const char* campo : {"total_produtos", "total_nota", "total_lucro"})
        documento[campo] = documento[campo].asNumber() - total;
    documento["t_cashback"] = total;
}

}  // namespace pdv::startup
