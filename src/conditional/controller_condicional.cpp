/*
 * A TCondicional holds the Id and JSON of one conditional sale. Each method sends one back office
 * request under sales/conditional and stores the reply's document, status or text in its fields.
 * Item, return, print and cancel routes are built from Id, so Criar or a set Id must come first.
 * Failures are shown in dialogs and returned as false. The free helpers parse replies and check
 * text before it goes into a request header.
 */
#include "conditional/controller_condicional.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "conditional/data_filtro.h"
#include "conditional/untReciboCondicional.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_comum.h"
#include "sale/draft/venda_tabela.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::conditional {

namespace {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
using startup::TRequisicao;

constexpr const char* kRota = "sales/conditional";
// Only the listing and the return put a prefix before the failure text; the other calls show the
// failure text alone.
constexpr const char* kPrefixoListar = "#003 Verifique sua conexão com internet: ";
constexpr const char* kPrefixoDevolver = "#002 Verifique sua conexão com internet: ";

// Id 57 with "/item" gives sales/conditional/57/item; with no rest it gives sales/conditional/57.
std::string rotaDoCondicional(int64_t id, std::string_view resto = {}) {
    return std::string(kRota) + "/" + std::to_string(id) + std::string(resto);
}

void mostrarFalha(const TRequisicao& r, std::string_view prefixo = {}) {
    dialogs::error(r.failureText(prefixo));
}

// Asks the reason of a removal or cancellation; nothing when the operator cancels or the typed
// text cannot go into a header.
std::optional<std::string> pedirMotivo(const char* pergunta) {
    std::optional<std::string> motivo = dialogs::service().input(dialogs::kDefaultTitle, pergunta, "", false);
    if (!motivo) return std::nullopt;
    // The reason travels in the "motivo" request header, so text that a header cannot carry is
    // refused here, before any request.
    if (!aceitarCabecalho(*motivo, "Motivo")) return std::nullopt;
    return motivo;
}

// Two decimals with "." and no grouping, as the item body carries them.
std::string duasCasas(double valor) {
    // 3 gives "3.00" and 1234.5 gives "1234.50", with no grouping separator.
    return fmt::formatFloat("0.00", valor, fmt::NumberFormat{'.', '\0'});
}

// The conditional a call answered with, or nothing after saying why: no reply or a refusal (its
// message), or a reply that is not a conditional with its id.
std::optional<json::Object> condicionalRespondido(bool ok, const TRequisicao& r) {
    if (!ok) {
        mostrarFalha(r);
        return std::nullopt;
    }
    // A reply that parses but has no positive numeric id gets the same message as malformed JSON,
    // with the raw reply shown.
    std::optional<json::Object> documento = documentoDaResposta(r.Resposta);
    if (!documento) dialogs::error("Resposta inválida do servidor: " + r.Resposta);
    return documento;
}

}  // namespace

std::optional<json::Object> documentoDaResposta(std::string_view resposta) {
    try {
        json::Object documento = json::parseObject(resposta);
        const json::Value* id = documento.find("id");
        // {"id": 12} is accepted; {"id": 0}, {"id": "12"} and a reply without "id" give nothing.
        if (!id || !id->isNumber() || id->asInteger() <= 0) return std::nullopt;
        return documento;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool textoCabecalhoValido(std::string_view texto) {
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x20, CR and LF among them, and DEL are refused. Bytes from 0x80 up pass, so
        // accented UTF-8 text is accepted.
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

bool aceitarCabecalho(std::string_view texto, const char* campo) {
    if (textoCabecalhoValido(texto)) return true;
    dialogs::error(std::string(campo) +
                   " inválido: não pode conter quebras de linha nem caracteres de controle");
    return false;
}

bool TCondicional::Criar(const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("empresa_id", EmpresaId);
    corpo.put("vendedor_id", VendedorId);
    corpo.put("cliente_id", ClienteId);
    corpo.put("tipo_operacao", TipoOperacao);
    corpo.put("tabela_preco_id", TabelaPrecoId);
    // The stock id comes from the session at call time, not from a field of the object.
    corpo.put("estoque_id", startup::Sessao().ArmazenamentoId());
    corpo.put("canal_venda_id", CanalVendaId);
    TRequisicao r;
    std::optional<json::Object> documento =
        condicionalRespondido(startup::chamarApi(r, {"post", kRota, "", corpo.toJson()}, waitFor), r);
    if (!documento) return false;
    // A successful creation replaces Json and takes Id from the reply, overwriting any earlier Id.
    Json = std::move(*documento);
    Id = Json.integer("id");
    return true;
}

bool TCondicional::Carregar(const startup::WaitFor& waitFor) {
    TRequisicao r;
    // The id goes into the request's segment rather than into the route string.
    r.Segmento = std::to_string(Id);
    std::optional<json::Object> documento =
        condicionalRespondido(startup::chamarApi(r, {"get", kRota}, waitFor), r);
    if (!documento) return false;
    Json = std::move(*documento);
    return true;
}

json::Object TCondicional::FiltroListar(const FiltroListagem& f) const {
    json::Object filtro;
    filtro.put("nome_cliente", NomeCliente);
    filtro.put("nome_vendedor", NomeVendedor);
    json::Array tipos;
    // "full" asks for both operation types, sent as 2 then 1. Any other value is sent as its text.
    if (f.tipoOperacao == "full") {
        tipos.add(2);
        tipos.add(1);
    } else {
        tipos.add(f.tipoOperacao);
    }
    filtro.put("tipo_operacao", std::move(tipos));
    json::Array status;
    if (f.status != "full") {
        // "Pendente" becomes ["pendente", "andamento"]; "full" leaves the array empty.
        const std::string minusculo = platform::text::toLowerAscii(f.status);
        status.add(minusculo);
        if (minusculo == "pendente") status.add("andamento");
    }
    // An empty array is still written as one.
    filtro.put("status", json::Value(std::move(status)));
    // A single company is sent as a one-element array; "full" leaves the key out.
    if (f.empresa != "full") filtro.put("empresas", json::Array{f.empresa});
    const std::pair<const char*, const std::string*> datas[] = {{"emissao_inicial", &f.emissaoInicial},
                                                                {"emissao_final", &f.emissaoFinal},
                                                                {"conclusao_inicial", &f.conclusaoInicial},
                                                                {"conclusao_final", &f.conclusaoFinal}};
    // Only the dates that were filled in are sent, each converted by dataFiltro.
    for (const auto& [nome, texto] : datas)
        if (!texto->empty()) filtro.put(nome, dataFiltro(*texto));
    filtro.put("referencia", f.referencia);
    filtro.put("n_produto", f.numeroProduto);
    filtro.put("length", startup::QuantidadeRegistros(f.quantidade));
    // The customer is sent only when one is given.
    if (!f.clienteId.empty()) filtro.put("cliente_id", f.clienteId);
    return filtro;
}

bool TCondicional::Listar(platform::table::Table& tabela, const FiltroListagem& filtro,
                          std::string_view listagem, const startup::WaitFor& waitFor) {
    // Any name other than the three listings throws before the table is touched or a request is
    // sent.
    if (listagem != kListagem && listagem != kListagemCompleta && listagem != kListagemProduto)
        throw std::invalid_argument("listagem desconhecida: " + std::string(listagem));
    const json::Object corpo = FiltroListar(filtro);
    // The table is cleared before the call, so a failed listing leaves it empty.
    tabela.clear();
    TRequisicao r;
    if (!startup::chamarApi(r, {"post", std::string(kRota) + "/" + std::string(listagem), "", corpo.toJson()},
                            waitFor)) {
        mostrarFalha(r, kPrefixoListar);
        return false;
    }
    r.CarregarDataSet(tabela);
    return true;
}

bool TCondicional::ConsultarItem(const std::string& produto, const std::string& grade,
                                 const startup::WaitFor& waitFor) {
    // Both values become request headers, so both are checked before any header is added.
    if (!aceitarCabecalho(produto, "Código do produto") || !aceitarCabecalho(grade, "Grade")) return false;
    TRequisicao r;
    r.AdicionarHeader("produto-id", produto);
    r.AdicionarHeader("grade-id", grade);
    const bool ok = startup::chamarApi(
        r, {.metodo = "get", .rota = rotaDoCondicional(Id, "/item"), .lerJson = false}, waitFor);
    // Status is copied even when the call fails, so the caller can read it after a false result.
    Status = r.Status;
    if (!ok) {
        mostrarFalha(r);
        return false;
    }
    // The reply is kept as text in Resposta and written to the "condicional" log.
    Resposta = r.Resposta;
    startup::GravarLog(Resposta, "condicional");
    return true;
}

bool TCondicional::IncluirItem(const std::string& produto, const std::string& grade, double quantidade,
                               double preco, const startup::WaitFor& waitFor) {
    if (!aceitarCabecalho(produto, "Código do produto") || !aceitarCabecalho(grade, "Grade")) return false;
    TRequisicao r;
    r.AdicionarHeader("produto-id", produto);
    r.AdicionarHeader("grade-id", grade);
    // Quantity 2 and price 19.9 give {"quantidade" : 2.00,"preco_venda" : 19.90}.
    const std::string corpo =
        "{\"quantidade\" : " + duasCasas(quantidade) + ",\"preco_venda\" : " + duasCasas(preco) + "}";
    const bool ok = startup::chamarApi(
        r, {.metodo = "post", .rota = rotaDoCondicional(Id, "/item"), .corpo = corpo, .lerJson = false},
        waitFor);
    Status = r.Status;
    if (!ok) {
        mostrarFalha(r);
        return false;
    }
    Resposta = r.Resposta;
    return true;
}

bool TCondicional::RemoverItem(int64_t itemId, const startup::WaitFor& waitFor) {
    const std::optional<std::string> motivo = pedirMotivo("Motivo Removação");
    // When the reason prompt is cancelled or refused, nothing is sent and Motivo keeps its earlier
    // value.
    if (!motivo) return false;
    Motivo = *motivo;
    TRequisicao r;
    r.AdicionarHeader("motivo", Motivo);
    if (!startup::chamarApi(r, {"delete", rotaDoCondicional(Id, "/item/" + std::to_string(itemId))},
                            waitFor)) {
        mostrarFalha(r);
        return false;
    }
    Resposta = r.Resposta;
    return true;
}

bool TCondicional::DevolverItens(platform::table::Table& itens, const startup::WaitFor& waitFor) {
    // Devolvido blocks a second return after a successful one; Ocupado blocks starting another
    // return while one is being sent.
    if (Devolvido || Ocupado) return false;
    // What is marked, checked whole before anything is sent.
    const bool comSaldo = itens.hasField("quantidade");
    json::Array marcados;
    for (int linha = 0; linha < itens.recordCount(); ++linha) {
        const int64_t id = itens.cell(linha, itens.fieldIndex("id")).asInteger();
        // Compared and sent at the quantity's places.
        const double devolvida = startup::ArredondarDecimal(
            7, "Q", itens.cell(linha, itens.fieldIndex("qtde_devolvida")).asFloat());
        const double saldo = comSaldo
                                 ? startup::ArredondarDecimal(
                                       7, "Q", itens.cell(linha, itens.fieldIndex("quantidade")).asFloat())
                                 : devolvida;
        // One bad line stops the whole batch: with a balance of 3, a return of 3.5 sends nothing.
        if (devolvida < 0 || devolvida > saldo) {
            dialogs::error("Quantidade devolvida inválida para o item " + std::to_string(id) +
                           ": deve estar entre 0 e a quantidade com o cliente");
            return false;
        }
        // Lines returning 0 are left out of the body.
        if (devolvida > 0) marcados.add(json::Object{{"id", id}, {"quantidade", devolvida}});
    }
    if (marcados.empty()) {
        dialogs::information("Nenhuma quantidade informada para devolução");
        return false;
    }
    Ocupado = true;
    // The guard clears Ocupado on every way out of the method from here on, exceptions included.
    struct Liberar {
        bool& ocupado;
        ~Liberar() { ocupado = false; }
    } liberar{Ocupado};
    json::Object corpo;
    corpo.put("itens", std::move(marcados));
    TRequisicao r;
    if (!startup::chamarApi(r, {"post", rotaDoCondicional(Id, "/give-back"), "", corpo.toJson()}, waitFor)) {
        mostrarFalha(r, kPrefixoDevolver);
        return false;
    }
    // Devolvido is set only on success, so a failed return can be tried again.
    Devolvido = true;
    return true;
}

bool TCondicional::BuscarItensFaturar(const startup::WaitFor& waitFor) {
    sale::TCondicionalFaturar venda;
    venda.Id = Id;
    if (!venda.BuscarItensFaturar(waitFor)) return false;
    // The items come from a TCondicionalFaturar fetched for the same Id and replace the items in
    // Json.
    Json.set("itens", venda.Json["itens"]);
    const json::Array& itens = Json["itens"].asArray();
    // The head fields are copied from the first item. With an empty list, or a first entry that is
    // not an object, Json keeps its earlier values.
    if (!itens.empty() && itens[0].isObject()) {
        const json::Object& primeiro = itens[0].asObject();
        for (const char* nome : {"cliente_id", "tipo_operacao", "canal_venda_id", "vendedor_id"})
            Json.set(nome, primeiro[nome].asInteger());
    }
    return true;
}

bool TCondicional::Imprimir(const startup::WaitFor& waitFor) {
    TRequisicao r;
    // The /pdf route is asked for its report as JSON, which is then parsed below.
    r.AdicionarHeader("kind-report", "json");
    if (!startup::chamarApi(r, {"get", rotaDoCondicional(Id, "/pdf")}, waitFor)) {
        mostrarFalha(r);
        return false;
    }
    json::Object relatorio;
    try {
        relatorio = json::parseObject(r.Resposta);
    } catch (const std::exception&) {
        dialogs::error("Resposta inválida do servidor: " + r.Resposta);
        return false;
    }
    startup::TSessao& sessao = startup::Sessao();
    printing::ReceiptSettings conf = printing::receiptSettingsFromSession();
    // The receipt text is built with the session's number of conditional days.
    const std::string texto = ImprimirCondicional(relatorio, conf, sessao.CondicionalDias());
    sessao.Imprimir(texto, "Condicional", false, false, true);
    return true;
}

bool TCondicional::Cancelar(const startup::WaitFor& waitFor) {
    const std::optional<std::string> motivo = pedirMotivo("Motivo Cancelamento");
    if (!motivo) return false;
    Motivo = *motivo;
    TRequisicao r;
    r.AdicionarHeader("motivo", Motivo);
    // The whole conditional is deleted by its route; Resposta is left unchanged, unlike in
    // RemoverItem.
    if (!startup::chamarApi(r, {"delete", rotaDoCondicional(Id)}, waitFor)) {
        mostrarFalha(r);
        return false;
    }
    return true;
}

}  // namespace pdv::conditional
