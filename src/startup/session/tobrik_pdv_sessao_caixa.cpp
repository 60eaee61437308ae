// The session's cash register: which register is open and whose, opening one with its upload
// queue entry, and the register windows.
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/json/json.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace db = platform::db;
namespace dialogs = platform::dialogs;
namespace json = platform::json;

namespace {

// The oldest open register of any operator, with its operator's login.
FirstRow caixaAbertoQualquer() {
    return FirstRow::read(
        "select fc.*, u.usuario from financeiro_caixa fc "
        "inner join usuarios u on u.id = fc.operador_id "
        "where trim(fc.status) <> 'F' order by fc.hibrido_id ");
}

// The opening balance as typed, read as every typed amount is (platform::format::valorDigitado;
// blanks around allowed, empty = 0), not negative. nullopt when it does not read as one money
// holds.
std::optional<double> saldoDigitado(const std::string& texto) {
    const auto valor = platform::format::valorDigitado(texto);
    if (!valor || *valor < 0) return std::nullopt;
    return platform::format::deFixo(*valor);
}

}  // namespace

int64_t TSessao::CaixaAberto(bool serverId) {
    const FirstRow caixa = caixaAbertoQualquer();
    if (!caixa.found()) return -1;
    if (caixa.whole("operador_id") != UsuarioId)
        MsgErro("Ja Existe um Caixa aberto para usuario:" + caixa.text("usuario"));
    return serverId ? caixa.whole("id") : caixa.whole("hibrido_id");
}

std::string TSessao::CaixaOperador() {
    const FirstRow caixa = FirstRow::read(
        "select * from financeiro_caixa where operador_id = ? and trim(status) <> 'F' order by hibrido_id ",
        {UsuarioId});
    return std::to_string(caixa.whole("id"));
}

bool TSessao::ValidarCaixaOperador() {
    if (CheckoutAtivo()) CaixaAberto(false);
    return true;
}

bool TSessao::PossuiCaixaAberto() {
    if (CaixaAberto(false) > 0) return true;
    dialogs::error("Não possui caixa Aberto !!!!");
    return false;
}

void TSessao::AbrirCaixa() {
    std::string digitado;
    double saldo = 0;
    for (;;) {
        const auto texto =
            dialogs::service().input("Varnel Sistemas ", "Informe Saldo Abertura", digitado, false);
        if (!texto) return;
        digitado = *texto;
        if (const auto valor = saldoDigitado(digitado)) {
            saldo = *valor;
            break;
        }
        dialogs::warning("Saldo de abertura inválido: informe um valor como 150,75");
    }

    json::Object caixa;
    caixa.put("saldo_abertura", saldo);
    caixa.put("data_abertura", AgoraIso());
    caixa.put("operador_id", UsuarioId);
    caixa.put("pdv_id", PdvId());
    caixa.put("empresa_id", EmpresaId());
    caixa.put("status", "A");

    // The register and its queue entry are one transaction; the entry carries the row as stored,
    // found by the key this insert made.
    TConexao c;
    db::Transaction transacao(banco());
    c.InserirJson("financeiro_caixa", caixa, true);
    c.Qry.clearSql();
    c.Qry.setSql("select * from financeiro_caixa where hibrido_id = ?");
    c.Qry.bind(1, caixa["hibrido_id"].asInteger());
    c.Qry.open();
    if (c.Qry.eof()) throw db::Error("registro de caixa gravado não encontrado", 0);
    json::Object entrada;
    entrada.put("caixa", c.RegistroJson());
    c.Qry.close();
    upload_queue::insert(entrada.toJson());
    transacao.commit();
}

void TSessao::FecharCaixa() {
    const auto janela = seams::cashClosingWindow.getOrReport("Fechamento de Caixa");
    if (!janela) return;
    janela();
}

namespace {

void saidaCaixa(TSessao& sessao, const std::string& tipo, const std::string& titulo) {
    if (sessao.CaixaAberto(true) == 0) {
        dialogs::warning("Caixa Não sincronizado com servidor tente mais tarde...");
        return;
    }
    const auto janela = seams::cashInOutWindow.getOrReport(titulo);
    if (!janela) return;
    janela(tipo, sessao.CaixaOperador(), titulo);
}

}  // namespace

void TSessao::SuprimentoCaixa() {
    saidaCaixa(*this, "supply", "Suprimento de Caixa");
}

void TSessao::SangriaCaixa() {
    saidaCaixa(*this, "sangria", "Sangria de Caixa");
}

}  // namespace pdv::startup
