// The session's sales, return, currency and fiscal parameters, document numbers and masks.
#include <algorithm>
#include <string>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace db = platform::db;
namespace json = platform::json;

namespace {

// Each sales getter below calls this again, so none of them keeps a value in the session's cache
// fields; they see a change to parametros_venda on their next call.
FirstRow venda() {
    return FirstRow::read("select * from parametros_venda ");
}

FirstRow devolucao() {
    return FirstRow::read("select * from parametros_devolucao ");
}

// The decimal places of one kind, from the sales-parameter row the company names.
int casasDecimais(const char* coluna) {
    // coluna is one of the three literal names passed below; it goes into the query text because a
    // column name cannot be bound as a parameter.
    const FirstRow r =
        FirstRow::read(std::string("select pv.") + coluna +
                       " from empresa e inner join parametros_venda pv on pv.id = e.parametros_venda_id ");
    const int64_t casas = r.whole(coluna);
    // A stored -2 becomes 0 and 120 becomes 99, so the std::string of zeros that
    // MascaraTotalizador builds from this never gets a negative count turned into a huge size.
    return static_cast<int>(std::clamp<int64_t>(casas, 0, 99));
}

std::string maiusculas(std::string s) {
    // Only a-z is raised, by the 32 between the ASCII cases; other bytes, accented ones included,
    // stay as they are, so "sp" gives "SP".
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

FirstRow serie(int64_t modelo) {
    FirstRow r = FirstRow::read("select * from serie_fiscal where modelo_documento_id = ? ", {modelo});
    // When no series has the model, MsgErro is called; if it comes back, the row that found
    // nothing is returned.
    if (!r.found()) MsgErro("Modelo De Documento Default não definido");
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sales parameters

std::string TSessao::ProdutoTrocaId() {
    // The whole-number id written in decimal, as the text the product routines compare.
    return std::to_string(venda().whole("codigo_produto_troca_id"));
}

bool TSessao::VendaSemEstoque() {
    return venda().isTrue("venda_sem_estoque");
}

bool TSessao::PermitirEditarPrecoCondicional() {
    return venda().isTrue("permitir_editar_preco_condicional");
}

bool TSessao::CashbackAtivo() {
    return venda().isTrue("cashback_ativo");
}

double TSessao::Cashback() {
    // coalesce turns a null cashback into 0 before number() reads it.
    return FirstRow::read("select coalesce(cashback,0) as cashback from parametros_venda ")
        .number("cashback");
}

bool TSessao::GerarNfceCartao() {
    return venda().isTrue("gerar_nfce_cartao");
}

bool TSessao::GerarNfcePix() {
    return venda().isTrue("gerar_nfce_pix");
}

bool TSessao::GerarNfceCrediario() {
    return venda().isTrue("gerar_nfce_crediario");
}

int64_t TSessao::CondicionalDias() {
    return venda().whole("condicional_dias");
}

int64_t TSessao::PrazoValidadeOrcamento() {
    return venda().whole("prazo_validade_orcamento");
}

bool TSessao::ExigirLiberacaoSenha() {
    return venda().isTrueTrimmed("exigir_liberacao_senha");
}

std::string TSessao::CodigoBalanca() {
    return venda().trimmed("codigo_balanca");
}

std::string TSessao::ModeloPromissoria() {
    return venda().trimmed("modelo_promissoria");
}

bool TSessao::InformarVendedor() {
    return venda().isTrueTrimmed("informar_vendedor");
}

std::string TSessao::Mensagem1() {
    return venda().trimmed("mensagem_1");
}

std::string TSessao::Mensagem2() {
    return venda().trimmed("mensagem_2");
}

int TSessao::CasasDecimaisTotalizador() {
    // -1 is a value casasDecimais never returns, since it clamps to 0..99; the lambda runs the
    // query only through lerCache.
    return lerCache(&TSessao::CacheCasasTotalizador, -1,
                    [] { return casasDecimais("casadecimal_totalizador"); });
}

int TSessao::CasasDecimaisUnitario() {
    return lerCache(&TSessao::CacheCasasUnitario, -1, [] { return casasDecimais("casadecimal_unitario"); });
}

int TSessao::CasasDecimaisQuantidade() {
    return lerCache(&TSessao::CacheCasasQuantidade, -1,
                    [] { return casasDecimais("casadecimal_quantidade"); });
}

// ---------------------------------------------------------------------------------------------
// Return parameters

std::string TSessao::MsgReportDevolucao() {
    return devolucao().trimmed("msg_report");
}

std::string TSessao::DevolucaoDisplay() {
    return devolucao().trimmed("devolucao_display");
}

int64_t TSessao::DiasMaximoDevolucao() {
    return devolucao().whole("dias_maximodevolucao");
}

// ---------------------------------------------------------------------------------------------
// Company and currency

std::string TSessao::SchemaInfoId() {
    return FirstRow::read("select schema_info_id from empresa ").trimmed("schema_info_id");
}

int64_t TSessao::MoedaPadraoId() {
    // The default currency of the company's general parameters, kept in CacheMoedaPadraoId under
    // the same -1 mark.
    return lerCache(&TSessao::CacheMoedaPadraoId, int64_t{-1}, [] {
        return FirstRow::read(
                   "select pg.moeda_padrao_id from empresa e "
                   "inner join parametros_geral pg on pg.id = e.parametros_geral_id ")
            .whole("moeda_padrao_id");
    });
}

std::string TSessao::SimboloMoeda() {
    // The lambda captures this because it calls MoedaPadraoId, which goes through its own cache
    // before the symbol query runs.
    return lerCache(&TSessao::CacheSimboloMoeda, std::string(), [this] {
        return FirstRow::read("select simbolo from moeda where id = ? ", {MoedaPadraoId()})
            .trimmed("simbolo");
    });
}

// ---------------------------------------------------------------------------------------------
// Fiscal defaults and sale destination

const json::Object& TSessao::ParametrosFiscais() {
    {
        std::lock_guard lock(cacheMutex_);
        // The lock is released before the query, so the database is read without holding
        // cacheMutex_.
        if (CacheParametrosFiscais) return *CacheParametrosFiscais;
    }
    const FirstRow r = FirstRow::read(
        "select pf.csosn, pf.cst_pis, pf.cst_cofins, pf.cst_icms, pf.cst_ipi, pf.aliq_pis, pf.aliq_cofins, "
        "pf.aliq_ipi, pf.aliq_icms, pf.cfop_estadual, pf.cfop_interestadual, pf.info_fisco, pf.regime_id, "
        "e.uf from parametros_fiscal pf inner join empresa e on e.parametros_fiscal_id = pf.id ");
    // Stays empty when the company has no fiscal parameters; that empty object is then cached like
    // any other answer.
    json::Object fiscais;
    if (r.found()) {
        fiscais = r.row();
        // The row's uf is replaced by the same value trimmed and in upper case, so "sp " is stored
        // as "SP".
        fiscais.set("uf", maiusculas(r.trimmed("uf")));
    }
    std::lock_guard lock(cacheMutex_);
    // The first answer stays: the object is never replaced once callers may hold it.
    if (!CacheParametrosFiscais) CacheParametrosFiscais = std::move(fiscais);
    return *CacheParametrosFiscais;
}

namespace {

// The destination's states: the customer's sale address's, else the company's; the company's.
constexpr std::string_view kUfsDoDestino =
    "upper(trim(coalesce(nullif(trim(pe.uf), ''), e.uf))) as uf_destino, e.uf as uf_emissor ";
// The sale's columns the destination's joins compare, in the order their query binds them.
constexpr TConexao::ChaveDaJuncao kChavesDoDestino[] = {{"cliente_id", "pessoas", "id"},
                                                        {"cliente_endereco_id", "pessoas_endereco", "id"},
                                                        {"empresa_id", "empresa", "id"}};

}  // namespace

std::string TSessao::DestinoVenda(const std::string& vendaId) {
    TConexao c;
    // When JuncoesNumericas does not confirm the sale's key columns for kChavesDoDestino, the
    // destination is read in one joined query by hibrido_id.
    if (!c.JuncoesNumericas("vendas", kChavesDoDestino)) {
        const FirstRow r =
            FirstRow::read("select p.finalidade_id, p.regime_tributacao_id, " + std::string(kUfsDoDestino) +
                               "from vendas v inner join pessoas p on p.id = v.cliente_id "
                               "left join pessoas_endereco pe on pe.id = v.cliente_endereco_id "
                               "left join empresa e on e.id = v.empresa_id "
                               "where v.hibrido_id = ? ",
                           {vendaId});
        // The inner join to pessoas means a sale without a matching customer gives "{}", like a
        // missing sale.
        return r.found() ? r.row().toJson() : std::string("{}");
    }
    // The sale's keys as stored, then the joined rows by them: the sale's own writes leave those
    // tables as they were, so that read is kept while they stay so.
    const FirstRow chaves = FirstRow::read(
        "select cliente_id, cliente_endereco_id, empresa_id from vendas where hibrido_id = ?", {vendaId});
    // No sale with that hibrido_id: the same "{}" as the joined form.
    if (!chaves.found()) return "{}";
    std::vector<db::Param> valores;
    // The keys are pushed in kChavesDoDestino's order, so ?1 is cliente_id, ?2 cliente_endereco_id
    // and ?3 empresa_id.
    for (const TConexao::ChaveDaJuncao& k : kChavesDoDestino)
        valores.push_back(db::paramFromJson(chaves.row()[k.coluna]));
    // Address and company are left joins: without a matching address, uf_destino falls back to the
    // company's uf; only a missing customer gives "{}".
    const FirstRow r = FirstRow::read(
        "select p.finalidade_id, p.regime_tributacao_id, " + std::string(kUfsDoDestino) +
            "from pessoas p left join pessoas_endereco pe on pe.id = ?2 left join empresa e on e.id = ?3 "
            "where p.id = ?1",
        valores);
    return r.found() ? r.row().toJson() : std::string("{}");
}

// ---------------------------------------------------------------------------------------------
// Fiscal series

std::string TSessao::SerieFiscal(int64_t modelo, bool retornarSerie) {
    const FirstRow r = serie(modelo);
    // retornarSerie chooses the series text; otherwise the series row's id is returned as decimal
    // text.
    return retornarSerie ? r.text("serie") : std::to_string(r.whole("id"));
}

int64_t TSessao::EmpresaSerieFiscal(int64_t modelo) {
    return serie(modelo).whole("empresa_id");
}

int64_t TSessao::ProximoDocumento(int64_t serieId) {
    TConexao c;
    int64_t numero = 0;
    {
        // The increment and the read share one transaction, so the number returned is the value
        // this update produced as the transaction sees it.
        db::Transaction transacao(startup::banco());
        db::Query& q = c.Qry;
        q.setSql("update serie_fiscal set documento = documento + 1 where id = ?");
        q.bind(1, serieId);
        // No row changed means no series with that id; the transaction is rolled back before
        // MsgErro reports it.
        if (q.execSql() == 0) {
            transacao.rollback();
            MsgErro("Série fiscal " + std::to_string(serieId) + " não encontrada");
        }
        q.clearSql();
        q.setSql("select documento from serie_fiscal where id = ?");
        q.bind(1, serieId);
        q.open();
        // A missing row reads as 0 and falls into the reset below.
        numero = q.eof() ? 0 : q.field(0).asInteger();
        q.close();
        // A counter that reads 0 after the increment (a stored -1, for instance) is set to 1, and
        // 1 is returned.
        if (numero == 0) {
            q.clearSql();
            q.setSql("update serie_fiscal set documento = 1 where id = ?");
            q.bind(1, serieId);
            q.execSql();
            numero = 1;
        }
        transacao.commit();
    }
    return numero;
}

// The model is ignored; every model gets "normal".
std::string TSessao::TipoEmissao(int64_t) {
    return "normal";
}

// ---------------------------------------------------------------------------------------------
// Masks and formats

std::string TSessao::MascaraTotalizador(bool comSimbolo) {
    // With 2 totals places this is "#,##0.00,"; with comSimbolo and a symbol S it becomes "S
    // #,##0.00,".
    std::string mascara =
        "#,##0." + std::string(static_cast<std::size_t>(CasasDecimaisTotalizador()), '0') + ",";
    if (comSimbolo) mascara = SimboloMoeda() + " " + mascara;
    return mascara;
}

std::string TSessao::DinheiroNaTela(double valor) {
    // The mask carries the currency symbol, so the text shows the amount with the configured
    // totals places after the symbol.
    return platform::format::formatFloat(MascaraTotalizador(true), valor);
}

std::string TSessao::MascaraMilhar() {
    // A fixed mask, not drawn from any configured places.
    return "#,#######";
}

std::string TSessao::MascaraPercentual(bool comSinal) {
    // Always two decimals; comSinal puts "% " in front.
    return comSinal ? "% #0.00," : "#0.00,";
}

std::string TSessao::FormatoDataHora() {
    // A fixed day-first pattern with hours and minutes, no seconds.
    return "dd/mm/yyyy hh:mm";
}

QDateTime TSessao::ConverterData(const std::string& iso) {
    // Only hands the text to DataBackOffice; the reading of the back-office date is done there.
    return DataBackOffice(iso);
}

}  // namespace pdv::startup
