#include "sale/closing/sorteio.h"
#include "sale/draft/codigo_aleatorio.h"

#include <optional>
#include <set>
#include <stdexcept>

#include "platform/text/numbers.h"
#include "printing/texto_impressao.h"
#include "sale/closing/pagamento.h"
#include "sale/draft/venda_aberta.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace json = platform::json;

namespace {

constexpr std::size_t kDigitosCupom = 12;

struct Sorteio {
    int64_t id = 0;
    std::string descricao;
    std::string datasorteio;
    int64_t compraMinima = 0;  // fixed point
};

struct TotaisSorteio {
    int64_t clienteId = 0;
    int64_t modeloDocumentoId = 0;
    int64_t totalProdutos = 0;  // fixed point
};

std::string hoje(const char* formato) {
    return startup::Agora().date().toString(formato).toStdString();
}

platform::db::Param chaveVenda(const std::string& hibridoId) {
    const std::optional<int64_t> n = platform::text::parseWhole(platform::text::trimBlanks(hibridoId));
    return n ? platform::db::Param(*n) : platform::db::Param(hibridoId);
}

// The current raffle, read in the connection's query.
std::optional<Sorteio> sorteioVigente(startup::TConexao& c) {
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.addSql("select * from sorteio s");
    q.addSql("where");
    q.addSql("\ts.status ='vigente'");
    q.addSql("\tand ? between datainicio  and datasorteio");
    q.addSql("\tand cast(coalesce(s.compra_minima, 0) as real) > 0");
    q.bind(1, hoje("yyyy-MM-dd"));
    q.open();
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    Sorteio s;
    s.id = q.fieldByName("id").asInteger();
    s.descricao = q.fieldByName("descricao").asString();
    s.datasorteio = q.fieldByName("datasorteio").asString();
    s.compraMinima = platform::format::paraFixo(q.fieldByName("compra_minima").asFloat());
    q.close();
    if (s.compraMinima <= 0) return std::nullopt;  // below the fixed point's least step
    return s;
}

// The sale's customer, model and the total of its items that are not cancelled; nothing for a
// sale without such items. (An item whose status is null is not counted either, as in the
// sale's own totals.)
std::optional<TotaisSorteio> totaisVenda(startup::TConexao& c, const std::string& hibridoId) {
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.addSql("select v.cliente_id, sum(i.vl_produtos) total_produtos, sf.modelo_documento_id");
    q.addSql("from vendas v");
    q.addSql("join venda_itens i on i.hibrido_venda_id = v.hibrido_id");
    q.addSql("join serie_fiscal sf on sf.id = v.serie_id");
    q.addSql("where v.hibrido_id = ?");
    q.addSql("and i.status <> 'cancelada'");
    q.addSql("group by v.cliente_id");
    q.bind(1, chaveVenda(hibridoId));
    q.open();
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    TotaisSorteio t;
    t.clienteId = q.fieldByName("cliente_id").asInteger();
    t.modeloDocumentoId = q.fieldByName("modelo_documento_id").asInteger();
    t.totalProdutos = platform::format::paraFixo(q.fieldByName("total_produtos").asFloat());
    q.close();
    return t;
}

// The first 35 characters of a name.
std::string primeiros35(const std::string& nome) {
    const std::string cortado = printing::PadRight(nome, 35);
    return cortado.size() < nome.size() ? cortado : nome;
}

bool codigoNaFila(startup::TConexao& c, const std::string& codigo) {
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.setSql("select 1 from sincronizacao where json like ?");
    q.bind(1, "%\"" + codigo + "\"%");
    q.open();
    const bool achou = !q.eof();
    q.close();
    return achou;
}

}  // namespace

bool TSorteio::Vigente() {
    startup::TConexao c;
    return sorteioVigente(c).has_value();
}

bool TSorteio::PodeParticipar(const std::string& hibridoId) {
    startup::TConexao c;
    const std::optional<Sorteio> sorteio = sorteioVigente(c);
    if (!sorteio) return false;
    const std::optional<TotaisSorteio> venda = totaisVenda(c, hibridoId);
    return venda && venda->clienteId == 1 && venda->modeloDocumentoId == 3 &&
           venda->totalProdutos >= sorteio->compraMinima;
}

void TSorteio::GerarCupom(json::Object& venda) {
    startup::TConexao c;
    const std::optional<Sorteio> sorteio = sorteioVigente(c);
    if (!sorteio) return;
    const std::optional<TotaisSorteio> totais = totaisVenda(c, venda["hibrido_id"].asString());
    if (!totais || totais->clienteId < 2 || totais->modeloDocumentoId != 3 ||
        totais->totalProdutos < sorteio->compraMinima)
        return;

    const int64_t qtde = totais->totalProdutos / sorteio->compraMinima;
    const json::Object& cliente = venda["cliente"].asObject();
    // A draw date that does not read as ISO is printed as it is stored rather than ending the sale.
    std::string dia = printing::EscaparTexto(sorteio->datasorteio);
    try {
        dia = startup::DataIso(sorteio->datasorteio).date().toString("dd/MM/yyyy").toStdString();
    } catch (const std::invalid_argument&) {
    }
    using printing::EscaparTexto;
    std::string cupom;
    cupom += "</zera></ce><e><n>Sorteio " + EscaparTexto(sorteio->descricao) + "</N></e>" + "\n";
    cupom += "</ce><e><n>Dia " + dia + "</N></e>" + "\n";
    cupom += "</lf>\n";
    cupom += "</ae></fn>NOME :(" + cliente["id"].asString() + ")" +
             EscaparTexto(primeiros35(cliente["nome"].asString())) + "\n";
    cupom += "<n>TELEFONE:" + EscaparTexto(cliente["fone"].asString()) + "</n>" + "\n";
    cupom += "</fn>Compra Nº:" + venda["documento"].asString() + "\n";
    cupom += "</fn>Data Compra:" + hoje("dd/MM/yyyy") + "\n";
    cupom += "</pular_linhas></corte_total>";

    std::set<std::string> sorteados;
    json::Array cupons;
    while (cupons.size() < static_cast<std::size_t>(qtde)) {
        const std::string codigo = DigitosAleatorios(kDigitosCupom);
        if (sorteados.count(codigo) || codigoNaFila(c, codigo)) continue;
        sorteados.insert(codigo);
        cupons.add(codigo);
    }

    venda.set("sorteio_id", sorteio->id);
    venda.set("qtde_cupom", qtde);
    venda.set("cupom", cupom);
    venda.set("cupons", std::move(cupons));
}

std::string CupomComCodigo(const std::string& cupom, const std::string& codigo) {
    const std::string linha = "</fn>Cupom Nº:" + codigo + "\n";
    const std::size_t fim = cupom.rfind("</pular_linhas>");
    if (fim == std::string::npos) return cupom + "\n" + linha;
    return cupom.substr(0, fim) + linha + cupom.substr(fim);
}

void TSorteio::ImprimirCupons(const std::string& cupom, int qtde, const std::vector<std::string>& codigos) {
    for (int i = 0; i < qtde; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const std::string texto = n < codigos.size() ? CupomComCodigo(cupom, codigos[n]) : cupom;
        startup::Sessao().Imprimir(texto, "", false, true, false);
    }
}

void TSorteio::ImprimirCupons(const json::Object& venda) {
    std::vector<std::string> codigos;
    for (const json::Value& v : venda["cupons"].asArray())
        codigos.push_back(v.asString());
    ImprimirCupons(venda["cupom"].asString(), static_cast<int>(venda["qtde_cupom"].asInteger()), codigos);
}

}  // namespace pdv::sale
