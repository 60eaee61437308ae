#include "accounts/crediario.h"

#include <QDate>

#include "accounts/historico_cliente.h"
#include "platform/db/transaction.h"
#include "platform/text/ascii.h"
#include "printing/sessao_servicos.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::accounts {

namespace json = platform::json;
using platform::table::FieldType;
using startup::Sessao;

namespace {

// Rounded to 2 places (kind "T"), in fixed point.
Centesimos4 r2(Centesimos4 valor) {
    return startup::ArredondarFixo(2, "T", valor);
}

std::string dinheiro(Centesimos4 valor) {
    return Sessao().DinheiroNaTela(platform::format::deFixo(valor));
}

}  // namespace

TCrediario::TCrediario() {
    platform::table::DefinirColunas(qPendencias, CamposPendencias());
}

bool TCrediario::Carregar(const std::string& clienteId, const startup::WaitFor& waitFor) {
    const bool carregado = printing::CarregarPendencias(qPendencias, clienteId, true, waitFor);
    // A customer whose instalments did not load has no collection to key.
    Hash = carregado ? startup::Md5Hex(qPendencias.toJson().toJson()) : std::string();
    RecalcularTotais();
    qPendencias.first();
    return carregado;
}

TCrediario::Totais TCrediario::RecalcularTotais() {
    Totais t;
    // Every figure summed with the checked sum of money, checked once at the end.
    platform::format::ContaEmDinheiro conta;
    TotalJurosDispensado = 0;
    TotalMultaDispensada = 0;
    const int atual = qPendencias.recNo();
    qPendencias.disableControls();
    const auto coluna = [this](const char* nome) { return qPendencias.fieldIndex(nome); };
    const int cPago = coluna("valor_pago"), cPagar = coluna("valor_pagar"),
              cPendente = coluna("valor_pendente");
    for (int linha = 0; linha < qPendencias.recordCount(); ++linha) {
        auto campo = [&](int c) { return qPendencias.cell(linha, c); };
        const Centesimos4 pagar = campo(cPagar).asCurrency();
        Centesimos4 pago = campo(cPago).asCurrency();
        if (pago <= 0) {
            pago = 0;
            campo(cPendente).setCurrency(pagar);
        } else if (pago > pagar) {
            pago = pagar;
            campo(cPendente).setCurrency(0);
        } else {
            campo(cPendente).setCurrency(pagar - pago);
        }
        campo(cPago).setCurrency(pago);

        auto valor = [&](const char* nome) { return campo(coluna(nome)).asCurrency(); };
        t.geral = conta.mais(t.geral, r2(valor("valor")));
        t.acrescimo = conta.mais(t.acrescimo, r2(conta.mais(valor("valor_juros"), valor("valor_multa"))));
        t.acrescimo = conta.menos(t.acrescimo, r2(valor("valor_desconto")));
        t.pago = conta.mais(t.pago, r2(pago));
        t.pendente = conta.mais(t.pendente, r2(valor("valor_pendente")));
        // Only what is being paid is waived: an instalment left open keeps its interest and fine
        // due, whatever its switch says.
        if (campo(coluna("dispensa_juros")).asBoolean() && pago > 0) {
            TotalJurosDispensado =
                conta.mais(TotalJurosDispensado, conta.fixo(campo(coluna("jurosDispensado")).asFloat()));
            TotalMultaDispensada =
                conta.mais(TotalMultaDispensada, conta.fixo(campo(coluna("multaDispensada")).asFloat()));
        }
    }
    t.pagar = conta.mais(t.geral, t.acrescimo);
    conta.mais(TotalJurosDispensado, TotalMultaDispensada);
    if (!conta.cabe()) {
        t = Totais{};
        t.cabe = false;
        TotalJurosDispensado = TotalMultaDispensada = 0;
    }
    TotalPago = t.pago;
    if (atual > 0) qPendencias.setRecNo(atual);
    qPendencias.enableControls();
    return t;
}

void TCrediario::DispensarJuros(bool dispensar) {
    if (qPendencias.isEmpty()) return;
    auto f = [this](const char* nome) { return qPendencias.field(nome); };
    const Centesimos4 valor = f("valor").asCurrency();
    const Centesimos4 desconto = f("valor_desconto").asCurrency();
    const Centesimos4 juros = platform::format::paraFixo(f("jurosDispensado").asFloat());
    const Centesimos4 multa = platform::format::paraFixo(f("multaDispensada").asFloat());
    f("dispensa_juros").setBoolean(dispensar);
    f("valor_juros").setCurrency(dispensar ? 0 : juros);
    f("valor_multa").setCurrency(dispensar ? 0 : multa);
    f("valor_pagar").setCurrency(dispensar ? valor - desconto : valor + juros + multa - desconto);
    qPendencias.post();
}

void TCrediario::PrepararLiberacao(startup::tLiberacao& liberacao, const std::string& cliente) {
    liberacao.Tipo = startup::tLiberacao::DispensaJurosMulta;
    liberacao.Hash = Hash;
    liberacao.AdicionarParametro("Tipo", "Dispensa de Juros e Multa", 15);
    liberacao.AdicionarParametro("Cliente", cliente, 20);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Dispensa", dinheiro(TotalJurosDispensado + TotalMultaDispensada), 20);
    for (int linha = 0; linha < qPendencias.recordCount(); ++linha) {
        auto campo = [&](const char* nome) { return qPendencias.cell(linha, qPendencias.fieldIndex(nome)); };
        if (campo("valor_pago").asCurrency() <= 0 || !campo("dispensa_juros").asBoolean()) continue;
        const Centesimos4 dispensa = platform::format::paraFixo(campo("jurosDispensado").asFloat() +
                                                                campo("multaDispensada").asFloat());
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro(
            "Vencimento",
            QDate::fromString(QString::fromStdString(campo("vencimento").asString()).left(10), "yyyy-MM-dd")
                .toString("dd/MM/yyyy")
                .toStdString(),
            15);
        liberacao.AdicionarParametro("Valor", dinheiro(campo("valor").asCurrency()), 15);
        liberacao.AdicionarParametro("Valor Pago", dinheiro(campo("valor_pago").asCurrency()), 15);
        liberacao.AdicionarParametro("Valor Dispensa", dinheiro(dispensa), 15);
        liberacao.AdicionarParametro("Dias Atraso", campo("dias_atraso").asString(), 15);
        liberacao.AdicionarLinha();
    }
}

json::Object TCrediario::CorpoBaixa(const json::Array& liquidacoes, int64_t caixaId) {
    json::Object corpo;
    corpo.put("liquidacoes", liquidacoes);
    corpo.put("caixa_id", caixaId);
    corpo.put("conta_corrente_id", Sessao().ContaCorrenteId());
    corpo.put("data_quitacao", startup::AgoraIso());
    corpo.put("tipo_registro", "recebimento");
    corpo.put("pdv_id", Sessao().PdvId());
    json::Array itens;
    for (int linha = 0; linha < qPendencias.recordCount(); ++linha) {
        auto campo = [&](const char* nome) { return qPendencias.cell(linha, qPendencias.fieldIndex(nome)); };
        if (campo("valor_pago").asCurrency() <= 0) continue;
        json::Object item = qPendencias.rowToJson(linha);
        for (auto& [nome, valor] : item)
            if (valor.isString())
                valor = json::Value(std::string(platform::text::trimBlanks(valor.asString())));
        if (campo("dispensa_juros").asBoolean())
            item.put("dispensas_juros_multa",
                     campo("jurosDispensado").asFloat() + campo("multaDispensada").asFloat());
        itens.add(std::move(item));
    }
    corpo.put("itens", std::move(itens));
    return corpo;
}

std::optional<int64_t> TCrediario::EnviarBaixa(const json::Array& liquidacoes, int64_t caixaId,
                                               std::string& falha, const startup::WaitFor& waitFor) {
    const json::Object corpo = CorpoBaixa(liquidacoes, caixaId);
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r, {"post", "finance/bill/credit/pay", "", corpo.toJson()}, waitFor);
    if (!ok) {
        falha = r.failureText();
        return std::nullopt;
    }
    const json::Value* relatorio = r.RespostaJson.find("report");
    const json::Value* id = relatorio && relatorio->isObject() ? relatorio->asObject().find("id") : nullptr;
    if (!id || !id->isInteger() || id->asInteger() <= 0) {
        // The back office took it but gave no protocol: the settlement is there, its receipt
        // cannot be fetched.
        Pago = true;
        falha = "Baixa registrada sem protocolo: " + r.Resposta;
        startup::GravarLog(falha);
        return int64_t{0};
    }
    Pago = true;
    return id->asInteger();
}

void TCrediario::FinalizarLiberacoes() {
    if (Hash.empty()) return;
    startup::TConexao c;
    platform::db::Transaction transacao(startup::banco());
    if (Pago) {
        c.Qry.clearSql();
        c.Qry.setSql("select * from log_hibrido where hash = ?");
        c.Qry.bind(1, Hash);
        c.Qry.open();
        std::vector<std::string> entradas;
        while (!c.Qry.eof()) {
            json::Object entrada;
            entrada.put("logFinanceiro", c.RegistroJson());
            entradas.push_back(entrada.toJson());
            c.Qry.next();
        }
        c.Qry.close();
        for (const std::string& e : entradas)
            startup::upload_queue::insert(e);
    }
    c.Executar("delete from log_hibrido where hash = ?", {Hash});
    transacao.commit();
}

}  // namespace pdv::accounts
