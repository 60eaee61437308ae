#include "sale/item/item_values.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "sale/item/item_taxes.h"
#include "startup/base/rotinas.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

using platform::text::trimBlanks;
using startup::ArredondarDecimal;
using startup::ValorPercentual;

double u7(double v) {
    return ArredondarDecimal(7, "U", v);
}
double t2(double v) {
    return ArredondarDecimal(2, "T", v);
}

// Missing, null or an empty text.
bool vazio(const json::Value* v) {
    return !v || v->isNull() || (v->isString() && v->stringRef().empty());
}

// A whole number by the one rule for whole numbers in JSON values; 0 when it is not one.
int64_t inteiro(const json::Value& v) {
    const startup::RowKey k = startup::rowKey(&v);
    return k.whole() ? k.value : 0;
}

std::string maiusculasAparadas(std::string_view s) {
    std::string out(trimBlanks(s));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// The newest active rule of the item's NCM and, under it, the newest detailed rule for the
// sale's destination (members of rt read as empty text and 0 when none matches).
json::Object regraDaNcm(json::Object& item, json::Object& destino) {
    startup::TConexao c;
    c.Qry.setSql(
        "select rt.msg_fisco, rn.unica, rn.regra, rt.ipi_cst, rt.ipi_aliquota, rt.cst_icms, rt.csosn, "
        "rt.icms_aliq, rt.icms_reducao, rt.icms_st_mva, rt.icms_st_icms_uf_destino, rt.icms_st_icms_reducao, "
        "rt.datainicio, rt.vigencia_inicial, rt.codigo_beneficio, rt.cfop "
        "from regra_ncm rn "
        "left join regra_tributacao rt on rt.regra_ncm_id = rn.id and rt.ativo = 'true' "
        "and rt.origem_mercadoria = ? and rt.finalidade_id = ? and rt.uf = ? "
        "and rt.tobrik_regime_tributacao_id = ? "
        "where rn.ativo = 'true' and rn.ncm = ? "
        "order by rn.id desc, rt.id desc");
    c.Qry.bind(1, item.str("origem_mercadoria"));
    c.Qry.bind(2, destino.str("finalidade_id"));
    c.Qry.bind(3, destino.str("uf_destino"));
    c.Qry.bind(4, destino.str("regime_tributacao_id"));
    c.Qry.bind(5, item.str("ncm"));
    c.Qry.open();
    json::Object linha = c.RegistroAtualJson();
    // unica as it is stored: the rule is single only when its trimmed text is "true".
    if (!c.Qry.eof()) linha.set("unica", c.Qry.fieldByName("unica").asString());
    return linha;
}

// The classification text of the NCM's active PIS/COFINS exception.
std::optional<std::string> excecaoDaNcm(const std::string& ncm) {
    startup::TConexao c;
    c.Qry.setSql(
        "select eif.classificacao from excecao_imposto_federal eif where eif.ativo = 'true' and ncm = ?");
    c.Qry.bind(1, ncm);
    c.Qry.open();
    if (c.Qry.eof()) return std::nullopt;
    return c.Qry.field(0).asString();
}

// The tax codes and rates an item is given: the company's defaults, then what its NCM rule and
// its PIS/COFINS exception set, in that order.
struct TributosItem {
    int64_t cfop = 0;
    std::string cst_icms, cst_ipi, cst_cofins, cst_pis, csosn, inf_fisco, codigo_beneficio;
    double aliq_icms = 0, aliq_redicms = 0, aliq_ipi = 0, aliq_pis = 0, aliq_cofins = 0, aliq_mva = 0,
           aliq_icmsufdest = 0, aliq_redicmsst = 0;

    // The company's fiscal defaults, read in place: a member they lack is empty text or 0.
    explicit TributosItem(const json::Object& padrao)
        : cfop(inteiro(padrao["cfop_estadual"])),
          cst_icms(padrao["cst_icms"].asString()),
          cst_ipi(padrao["cst_ipi"].asString()),
          cst_cofins(padrao["cst_cofins"].asString()),
          cst_pis(padrao["cst_pis"].asString()),
          csosn(padrao["csosn"].asString()),
          inf_fisco(padrao["inf_fisco"].asString()),
          codigo_beneficio(padrao["codigo_beneficio"].asString()),
          aliq_icms(padrao["aliq_icms"].asNumber()),
          aliq_redicms(padrao["aliq_redicms"].asNumber()),
          aliq_ipi(padrao["aliq_ipi"].asNumber()),
          aliq_pis(padrao["aliq_pis"].asNumber()),
          aliq_cofins(padrao["aliq_cofins"].asNumber()),
          aliq_mva(padrao["aliq_mva"].asNumber()),
          aliq_icmsufdest(padrao["aliq_icmsufdest"].asNumber()),
          aliq_redicmsst(padrao["aliq_redicmsst"].asNumber()) {}
};

// The single rule of the NCM, read from its JSON text; what was taken before a failure stays.
void tomarRegraUnica(const std::string& texto, const RegraUnicaLida& lida, bool outroEstado,
                     TributosItem& fiscal, json::Object& item) {
    try {
        if (!lida.regra) throw std::runtime_error(lida.erro);
        const json::Object& regra = *lida.regra;
        const auto textoDe = [&](const char* nome) { return regra[nome].asString(); };
        const auto numeroDe = [&](const char* nome) { return regra[nome].asNumber(); };
        fiscal.cst_icms = ExtrairCst(textoDe("icms_cst"));
        fiscal.aliq_icms = numeroDe("icms_aliq");
        fiscal.aliq_redicms = numeroDe("icms_reducao");
        fiscal.csosn = textoDe("csosn");
        fiscal.cfop = regra[outroEstado ? "cfop_externo" : "cfop_interno"].asInteger();
        fiscal.aliq_mva = numeroDe("icms_st_mva");
        fiscal.aliq_redicmsst = numeroDe("icms_st_icms_reducao");
        fiscal.aliq_icmsufdest = numeroDe("icms_st_icms_uf_destino");
        fiscal.aliq_ipi = numeroDe("ipi_aliquota");
        fiscal.cst_ipi = textoDe("ipi_cst");
        item.set("defaultvalue", false);
        fiscal.inf_fisco = textoDe("msg_fisco");
        fiscal.codigo_beneficio = textoDe("codigo_beneficio");
    } catch (const std::exception& e) {
        startup::GravarLog(e.what(), "regraErro");
        startup::GravarLog(texto, "regras");
    }
}

// The detailed rule that matched; one without a cfop is ignored as a whole.
void tomarRegraDetalhada(const json::Object& rt, TributosItem& fiscal, json::Object& item) {
    if (trimBlanks(rt["cst_icms"].asString()).empty() && trimBlanks(rt["csosn"].asString()).empty()) return;
    const int64_t cfop = inteiro(rt["cfop"]);
    if (cfop <= 0) return;
    fiscal.cst_icms = ExtrairCst(rt["cst_icms"].asString());
    fiscal.aliq_icms = rt["icms_aliq"].asNumber();
    fiscal.aliq_redicms = rt["icms_reducao"].asNumber();
    fiscal.csosn = rt["csosn"].asString();
    fiscal.cfop = cfop;
    fiscal.aliq_mva = rt["icms_st_mva"].asNumber();
    fiscal.aliq_redicmsst = rt["icms_st_icms_reducao"].asNumber();
    fiscal.aliq_icmsufdest = rt["icms_st_icms_uf_destino"].asNumber();
    fiscal.aliq_ipi = rt["ipi_aliquota"].asNumber();
    fiscal.cst_ipi = rt["ipi_cst"].asString();
    item.set("defaultvalue", false);
    fiscal.inf_fisco = rt["msg_fisco"].asString();
    fiscal.codigo_beneficio = rt["codigo_beneficio"].asString();
}

// PIS and COFINS of an NCM listed in excecao_imposto_federal; what an unreadable classification
// gives stops at the value that cannot be read.
ExcecaoPisCofins lerExcecaoPisCofins(const std::optional<std::string>& texto) {
    ExcecaoPisCofins e;
    if (!texto) return e;
    try {
        json::Object classificacao = json::parseObject(*texto);
        json::Object& pis = classificacao.obj("pis");
        json::Object& cofins = classificacao.obj("cofins");
        e.cst_pis = pis.str("cst");
        e.lidos = 1;
        e.aliq_pis = pis.number("aliquota");
        e.lidos = 2;
        e.cst_cofins = cofins.str("cst");
        e.lidos = 3;
        e.aliq_cofins = cofins.number("aliquota");
        e.lidos = 4;
    } catch (const std::exception&) {
    }
    return e;
}

void tomarExcecaoPisCofins(const ExcecaoPisCofins& e, TributosItem& fiscal) {
    if (e.lidos > 0) fiscal.cst_pis = e.cst_pis;
    if (e.lidos > 1) fiscal.aliq_pis = e.aliq_pis;
    if (e.lidos > 2) fiscal.cst_cofins = e.cst_cofins;
    if (e.lidos > 3) fiscal.aliq_cofins = e.aliq_cofins;
}

// The sale's destination: finalidade_id, regime_tributacao_id, uf_destino, uf_emissor.
json::Object destinoDaVenda(int64_t vendaId) {
    return json::parseObject(startup::Sessao().DestinoVenda(std::to_string(vendaId)));
}

}  // namespace

RegraUnicaLida lerRegraUnica(const std::string& texto) {
    try {
        return {json::parseObject(texto), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

const RegraUnicaLida& RegrasFiscaisVenda::unica(const std::string& texto) {
    auto it = unicas_.find(texto);
    if (it == unicas_.end()) it = unicas_.emplace(texto, lerRegraUnica(texto)).first;
    return it->second;
}

json::Object& RegrasFiscaisVenda::destino(int64_t vendaId) {
    if (!destino_ || destino_->first != vendaId) destino_.emplace(vendaId, destinoDaVenda(vendaId));
    return destino_->second;
}

const json::Object& RegrasFiscaisVenda::regra(json::Object& item, json::Object& destino) {
    // The rule depends on the destination's purpose, state and tax regime, the origin and the NCM.
    std::string chave;
    for (const char* nome : {"finalidade_id", "uf_destino", "regime_tributacao_id"}) {
        chave += destino.str(nome);
        chave += '\x1f';
    }
    chave += item.str("origem_mercadoria");
    chave += '\x1f';
    chave += item.str("ncm");
    auto it = regras_.find(chave);
    if (it == regras_.end()) it = regras_.emplace(std::move(chave), regraDaNcm(item, destino)).first;
    return it->second;
}

const ExcecaoPisCofins& RegrasFiscaisVenda::excecao(const std::string& ncm) {
    auto it = excecoes_.find(ncm);
    if (it == excecoes_.end()) it = excecoes_.emplace(ncm, lerExcecaoPisCofins(excecaoDaNcm(ncm))).first;
    return it->second;
}

RegrasFiscaisVenda& RegrasFiscaisMantidas() {
    thread_local std::optional<platform::db::ChangeStamp> estado;
    thread_local RegrasFiscaisVenda regras;
    // The state is taken before the rules are read, so a change between the two reads them again.
    const platform::db::ChangeStamp agora = startup::EstadoDasLeituras();
    if (estado != agora) {
        regras = RegrasFiscaisVenda();
        estado = agora;
    }
    return regras;
}

std::string ExtrairCst(std::string_view texto) {
    if (trimBlanks(texto).empty()) return {};
    if (texto.size() < 3) return std::string(texto);
    return std::string(texto.substr(texto.size() - 2));
}

void PreencherTexto(json::Object& objeto, std::string_view nome, std::string_view texto) {
    if (vazio(objeto.find(nome))) objeto.set(nome, std::string(texto));
}

void PreencherNumero(json::Object& objeto, std::string_view nome, double valor) {
    if (vazio(objeto.find(nome))) objeto.set(nome, platform::format::quatroCasas(valor));
}

void PreencherBooleano(json::Object& objeto, std::string_view nome, bool valor) {
    const json::Value* v = objeto.find(nome);
    if (!v || trimBlanks(v->asString()).empty()) objeto.set(nome, valor);
}

bool LinhaDePreVenda(const json::Object& item) {
    return item["pre_venda"].asBoolean();
}

double DescontoPorUnidadeDaLinha(double quantidade, double unitario, platform::format::Centesimos4 bruto,
                                 platform::format::Centesimos4 valor) {
    if (quantidade == 0 || bruto <= 0) return 0;
    const platform::format::Centesimos4 desconto =
        std::clamp<platform::format::Centesimos4>(bruto - valor, 0, bruto);
    // The whole gross: quantity x unit price is the gross at the sale's rounding, and the final
    // price 0 (the discount over the quantity would be above the price when the gross was rounded up).
    if (desconto == bruto) return unitario;
    return platform::format::deFixo(desconto) / quantidade;
}

std::optional<double> TaxaDaLinhaDePreVenda(double quantidade, double unitario, double valorDaLinha) {
    if (valorDaLinha == 0) return 0.0;
    if (quantidade == 0 || unitario <= 0) return std::nullopt;
    const double taxa = valorDaLinha / quantidade / unitario * 100;
    if (!std::isfinite(taxa)) return std::nullopt;
    return taxa;
}

double TaxaSobreOPrecoDePreVenda(const json::Object& item, double taxaDoLiquido) {
    const double unitario = u7(item["valor_unitario"].asNumber());
    if (unitario <= 0 || taxaDoLiquido == 0) return 0;
    // The final price as valuing the row gives it, whatever discount it was given since.
    const double final =
        std::max(0.0, u7(unitario - std::clamp(item["vl_desconto"].asNumber(), 0.0, unitario)));
    const double base = final + ValorPercentual(unitario, item["aliq_outras_despesas"].asNumber()) +
                        ValorPercentual(unitario, item["aliq_frete"].asNumber());
    const double taxa = taxaDoLiquido * base / unitario;
    return std::isfinite(taxa) ? taxa : 0;
}

namespace {

// A pre-sale row's prices and value (LinhaDePreVenda): its discount by unit kept unrounded.
void precosDaLinhaDePreVenda(json::Object& item, double quantidade) {
    const double unitario = u7(item.number("valor_unitario"));
    const double desconto = std::clamp(item.number("vl_desconto"), 0.0, unitario);
    item.set("valor_unitario", unitario);
    item.set("vl_desconto", desconto);
    if (desconto > 0) item.set("aliq_desconto", startup::Percentual(unitario, desconto));
    item.set("valor_final", std::max(0.0, u7(unitario - desconto)));
    item.set("vl_produtos", t2(t2(quantidade * unitario) - t2(quantidade * desconto)));
}

// Any other row's: its final price at seven places, its value the quantity times it.
void precosDaLinha(json::Object& item, double quantidade) {
    if (item.number("valor_final") > item.number("valor_unitario")) {
        item.set("aliq_desconto", 0);
        item.set("vl_desconto", 0);
        item.set("valor_unitario", item.number("valor_final"));
    }
    const double unitario = item.number("valor_unitario");
    const double desconto = item.number("vl_desconto");
    if (desconto > 0) {
        item.set("valor_final", unitario - desconto);
        item.set("aliq_desconto", startup::Percentual(unitario, desconto));
    } else {
        item.set("valor_final", unitario);
        item.set("vl_desconto", 0);
    }
    const double final = u7(item.number("valor_final"));
    item.set("valor_final", final);
    item.set("valor_unitario", u7(unitario));
    item.set("vl_desconto", u7(item.number("vl_desconto")));
    item.set("vl_produtos", t2(quantidade * final));
}

// A surcharge or freight by unit from its rate: a pre-sale row's over its unit price, unrounded;
// any other row's over its final price, at seven places.
double porUnidade(const json::Object& item, bool preVenda, double taxa) {
    if (taxa <= 0) return 0;
    if (preVenda) return ValorPercentual(item["valor_unitario"].asNumber(), taxa);
    return u7(ValorPercentual(item["valor_final"].asNumber(), taxa));
}

}  // namespace

void CalcularValoresItem(json::Object& item) {
    if (item.number("quantidade") == 0) item.set("quantidade", 1);
    const double quantidade = item.number("quantidade");
    const bool preVenda = LinhaDePreVenda(item);
    if (preVenda)
        precosDaLinhaDePreVenda(item, quantidade);
    else
        precosDaLinha(item, quantidade);
    const double final = item.number("valor_final");
    const double produtos = item.number("vl_produtos");

    item.set("vl_cashback", t2(ValorPercentual(produtos, item.number("aliq_cashback"))));
    item.set("vl_outras_despesas", porUnidade(item, preVenda, item.number("aliq_outras_despesas")));
    const double custo = t2(item.number("custo_unitario") * quantidade);
    item.set("vl_custo", custo);
    item.set("lucro", t2(produtos - custo));
    item.set("sub_total", t2(item.number("valor_unitario") * quantidade));
    item.set("vl_icms", 0);
    item.set("bc_icms", 0);

    if (trimBlanks(item.str("medida_descricao")) == trimBlanks(item.str("tributavel_unidade"))) {
        item.set("tributavel_valor",
                 u7(item.boolean("show_desconto") ? item.number("valor_unitario") : final));
        item.set("tributavel_quantidade", u7(quantidade));
        item.set("tributavel_gtin", item.str("gtin"));
    }
    item.set("vl_frete", porUnidade(item, preVenda, item.number("aliq_frete")));
}

void BuscarRegraTributacao(json::Object& item, int64_t vendaId, RegrasFiscaisVenda* regras) {
    const json::Object& padrao = startup::Sessao().ParametrosFiscais();
    TributosItem fiscal(padrao);

    if (vendaId > 0) {
        std::optional<json::Object> lido;
        json::Object& destino = regras ? regras->destino(vendaId) : lido.emplace(destinoDaVenda(vendaId));
        const bool outroEstado =
            maiusculasAparadas(destino.str("uf_destino")) != maiusculasAparadas(destino.str("uf_emissor"));
        fiscal.cfop = inteiro(padrao[outroEstado ? "cfop_interestadual" : "cfop_estadual"]);

        std::optional<json::Object> regraLida;
        const json::Object& regra =
            regras ? regras->regra(item, destino) : regraLida.emplace(regraDaNcm(item, destino));
        if (!regra.empty()) {
            if (trimBlanks(regra["unica"].asString()) == "true") {
                const std::string texto = regra["regra"].asString();
                std::optional<RegraUnicaLida> lida;
                tomarRegraUnica(texto, regras ? regras->unica(texto) : lida.emplace(lerRegraUnica(texto)),
                                outroEstado, fiscal, item);
            } else {
                tomarRegraDetalhada(regra, fiscal, item);
            }
        }
        tomarExcecaoPisCofins(
            regras ? regras->excecao(item.str("ncm")) : lerExcecaoPisCofins(excecaoDaNcm(item.str("ncm"))),
            fiscal);
    }

    // A text member the item already holds keeps it: the cfop's text is made only when it is taken.
    if (vazio(item.find("cfop"))) item.set("cfop", std::to_string(fiscal.cfop));
    for (const auto& [nome, texto] :
         {std::pair<const char*, const std::string*>{"cst_icms", &fiscal.cst_icms},
          {"cst_ipi", &fiscal.cst_ipi},
          {"cst_cofins", &fiscal.cst_cofins},
          {"cst_pis", &fiscal.cst_pis},
          {"csosn", &fiscal.csosn},
          {"inf_fisco", &fiscal.inf_fisco},
          {"codigo_beneficio", &fiscal.codigo_beneficio}})
        PreencherTexto(item, nome, *texto);
    for (const auto& [nome, valor] : {std::pair<const char*, double>{"aliq_icms", fiscal.aliq_icms},
                                      {"aliq_redicms", fiscal.aliq_redicms},
                                      {"aliq_ipi", fiscal.aliq_ipi},
                                      {"aliq_pis", fiscal.aliq_pis},
                                      {"aliq_cofins", fiscal.aliq_cofins},
                                      {"aliq_mva", fiscal.aliq_mva},
                                      {"aliq_icmsufdest", fiscal.aliq_icmsufdest},
                                      {"aliq_redicmsst", fiscal.aliq_redicmsst}})
        PreencherNumero(item, nome, valor);
    for (const char* nome :
         {"aliq_frete", "aliq_iva", "aliq_iof", "aliq_ii", "aliq_retprev", "aliq_irrf", "aliq_retcsll",
          "aliq_retcofins", "aliq_fcpufdest", "aliq_cofins_r", "aliq_pis_r", "aliq_ibpt"})
        PreencherNumero(item, nome, 0);
}

void NormalizarItem(json::Object& item, int64_t vendaId, RegrasFiscaisVenda* regras) {
    PreencherNumero(item, "aliq_desconto", 0);
    PreencherNumero(item, "aliq_outras_despesas", 0);
    CalcularValoresItem(item);
    for (const char* nome : {"lote_id", "inflote", "chave_nfe", "drawback", "reg_exportacao", "num_fatura"})
        PreencherTexto(item, nome, "");
    PreencherBooleano(item, "defaultvalue", true);
    PreencherBooleano(item, "show_desconto", true);
    BuscarRegraTributacao(item, vendaId, regras);
    CalcularImpostosItem(item);

    if (item.number("tributavel_quantidade") == 0)
        item.set("tributavel_quantidade", ArredondarDecimal(7, "Q", item.number("quantidade")));
    if (item.str("tributavel_unidade").empty()) item.set("tributavel_unidade", item.str("medida_descricao"));
    // The taxable value follows the net price while the taxable unit is the sale unit; a
    // different taxable unit keeps its own value.
    if (item.number("tributavel_valor") == 0 ||
        item.str("medida_descricao") == item.str("tributavel_unidade"))
        item.set("tributavel_valor", item.number("valor_final"));
    if (item.str("tributavel_gtin").empty()) item.set("tributavel_gtin", item.str("gtin"));
}

}  // namespace pdv::sale
