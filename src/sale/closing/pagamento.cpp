/*
 * Collects the lines of one payment and turns them into the JSON array the sale and the settlement
 * store. IniciarPagamento fixes the amount due and empties the lines; each Registrar or Lancar
 * method reads a typed amount, runs its kind's checks and appends through Adicionar, which
 * recomputes valorPagoTotal_ so every later sum, display and check sees the new total. Change is
 * ruled in one place, trocoPermitido, reached both per typed non-cash line (cabeSemTroco) and for
 * the whole payment (ValidarPagamento). GerarQuitacao comes last, since it appends the change line
 * and stamps the ids. Cashback runs CalcularCashback, then AplicarTetoCashback, whose
 * CashbackUtilizavel LancarCashback reads.
 */
#include "sale/closing/pagamento.h"

#include <stdexcept>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;

namespace {

// Money rounded to 2 places by ArredondarFixo in its "T" mode; ValidarPagamento and the change
// line compare and compute through it, so the fourth decimal of a line does not decide them.
Centesimos4 duasCasas(Centesimos4 valor) {
    return startup::ArredondarFixo(2, "T", valor);
}

// An unset text becomes JSON null; a set one is trimmed, so a set but blank text is written as ""
// rather than null.
json::Value texto(const std::optional<std::string>& v) {
    if (!v) return {};
    return json::Value(std::string(platform::text::trimBlanks(*v)));
}

// An unset id becomes JSON null; a set one is widened to long long for json::Value.
json::Value inteiro(const std::optional<int64_t>& v) {
    if (!v) return {};
    return json::Value(static_cast<long long>(*v));
}

using platform::text::trimBlanks;
using startup::MsgErro;

// A typed amount of a value edit (platform::format::valorDigitado: 0 for an empty text); nothing,
// after "Valor Invalido", for a text that is not a number, a negative one or one too large for
// money.
std::optional<Centesimos4> valorPositivo(std::string_view texto) {
    std::optional<Centesimos4> valor = platform::format::valorDigitado(texto);
    // A negative amount is reset so that it falls into the same refusal as an unreadable text, and
    // the one "Valor Invalido" box below covers both.
    if (valor && *valor < 0) valor.reset();
    if (!valor) dialogs::error("Valor Invalido");
    return valor;
}

// One method list from a local table: the table check comes first so that a missing table gives an
// empty list without running the query; each row gives its id and trimmed descricao in the query's
// order.
std::vector<OpcaoPagamento> lerLista(const char* tabela, const std::string& sql) {
    std::vector<OpcaoPagamento> lista;
    startup::TConexao c;
    if (!c.TabelaExiste(tabela)) return lista;
    c.Qry.setSql(sql);
    c.Qry.open();
    for (; !c.Qry.eof(); c.Qry.next())
        lista.push_back({c.Qry.fieldByName("id").asInteger(),
                         std::string(trimBlanks(c.Qry.fieldByName("descricao").asString()))});
    c.Qry.close();
    return lista;
}

}  // namespace

// Credit and debit brands come from the same table by different flags, so a brand flagged for both
// appears in both lists.
ListasPagamento CarregarListasPagamento() {
    ListasPagamento l;
    l.moedas = lerLista("moeda", "select * from moeda where ativo = 'true' order by descricao ");
    l.credito = lerLista(
        "bandeira_cartao",
        "select * from bandeira_cartao where ativo = 'true' and credito ='true'  order by descricao ");
    l.debito = lerLista(
        "bandeira_cartao",
        "select * from bandeira_cartao where ativo = 'true' and debito = 'true'  order by descricao ");
    l.pix = lerLista("pix", "select * from pix where ativo = 'true' order by descricao ");
    return l;
}

// The reserve matches the 23 members put below, and the order of the puts is the order of the JSON
// members.
json::Object LinhaParaJson(const LinhaPagamento& l) {
    json::Object o;
    o.reserve(23);
    // Fixed point back to a double for JSON: 125000 is written as 12.5.
    o.put("valor", platform::format::deFixo(l.valor));
    o.put("display", std::string(platform::text::trimBlanks(l.display)));
    o.put("moeda_id", inteiro(l.moeda_id));
    // No member of LinhaPagamento feeds these two, so they are written as null on every line.
    o.put("cambio", json::Value());
    o.put("valor_moeda", json::Value());
    o.put("tipo_liquidacao", std::string(platform::text::trimBlanks(l.tipo_liquidacao)));
    o.put("pdv_id", inteiro(l.pdv_id));
    o.put("hibrido_baixa_id", inteiro(l.hibrido_baixa_id));
    o.put("cartao_bandeira_id", inteiro(l.cartao_bandeira_id));
    o.put("vale_id", inteiro(l.vale_id));
    o.put("cheque_numero", texto(l.cheque_numero));
    o.put("cheque_pessoa_id", inteiro(l.cheque_pessoa_id));
    o.put("cheque_cpf_cnpj", texto(l.cheque_cpf_cnpj));
    o.put("cheque_emitente", texto(l.cheque_emitente));
    o.put("cheque_agencia", texto(l.cheque_agencia));
    o.put("cheque_conta", texto(l.cheque_conta));
    o.put("cheque_agencia_digito", texto(l.cheque_agencia_digito));
    o.put("cheque_conta_digito", texto(l.cheque_conta_digito));
    o.put("chequeBanco", texto(l.chequeBanco));
    // A date that is set but not valid is written as null, the same as an unset one.
    if (l.cheque_vencimento && l.cheque_vencimento->isValid())
        o.put("cheque_vencimento", l.cheque_vencimento->toString("yyyy-MM-dd").toStdString());
    else
        o.put("cheque_vencimento", json::Value());
    o.put("cartao_nsu", texto(l.cartao_nsu));
    o.put("cartao_parcela", inteiro(l.cartao_parcela));
    o.put("codigo_vale_presente", texto(l.codigo_vale_presente));
    return o;
}

void TPagamento::IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                                  const std::string& operacao, int64_t documento,
                                  PermissaoTroco trocoAlemDoEfetivo) {
    ehVenda_ = ehVenda;
    trocoAlemDoEfetivo_ = std::move(trocoAlemDoEfetivo);
    operacao_ = operacao;
    documento_ = documento;
    pessoaId_ = pessoaId;
    // Restarting a payment discards the previous payment's lines, so the sums below start from
    // nothing.
    linhas_.clear();
    // At its cents in money: near what money holds a double scaled to money's places would land
    // between cents, and a payment of exactly the amount due would still lack a fraction of one.
    const std::optional<Centesimos4> devido = startup::FixoEmCentavos(valor);
    if (!devido) throw std::range_error("valor fora da faixa");
    valorAPagar_ = *devido;
    maxParcelas_ = maxParcelas;
    // With no lines this sets the paid total to 0.
    recalcular();
}

void TPagamento::Adicionar(LinhaPagamento linha) {
    linhas_.push_back(std::move(linha));
    recalcular();
}

// Every line counts, the negative change line included: due 50.00 and paid 60.00 give a change
// line of -10.00, and the total drops back to 50.00.
void TPagamento::recalcular() {
    Centesimos4 soma = 0;
    for (const LinhaPagamento& l : linhas_)
        soma += l.valor;
    valorPagoTotal_ = soma;
}

// Capped at the amount due: due 100.00, paid 120.00 gives 100.00.
Centesimos4 TPagamento::ValorPago() const {
    return std::min(valorPagoTotal_, valorAPagar_);
}

Centesimos4 TPagamento::ValorTroco() const {
    const Centesimos4 troco = valorPagoTotal_ - valorAPagar_;
    return troco > 0 ? troco : 0;
}

Centesimos4 TPagamento::TotalDoTipo(const std::string& tipo) const {
    Centesimos4 soma = 0;
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == tipo) soma += l.valor;
    return soma;
}

Centesimos4 TPagamento::TotalEfetivo() const {
    return TotalDoTipo("efetivo");
}

bool TPagamento::TemPix() const {
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "pix") return true;
    return false;
}

bool TPagamento::TemCartao() const {
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "credito" || l.tipo_liquidacao == "debito") return true;
    return false;
}

// Compares at all four decimals, where ValidarPagamento compares at two.
std::string TPagamento::TextoDisplay(const std::string& mascara) const {
    if (valorAPagar_ > valorPagoTotal_)
        return "Falta pagar " + platform::format::formatFloat(
                                    mascara, platform::format::deFixo(valorAPagar_ - valorPagoTotal_));
    if (valorAPagar_ == valorPagoTotal_) return "Pago";
    return "Troco " +
           platform::format::formatFloat(mascara, platform::format::deFixo(valorPagoTotal_ - valorAPagar_));
}

bool TPagamento::ValidarPagamento() const {
    // A shortfall is refused first, so the change rule is asked only when the amount due is
    // covered.
    if (duasCasas(valorPagoTotal_) < duasCasas(valorAPagar_)) {
        dialogs::service().message(dialogs::Icon::Confirmation, dialogs::kDefaultTitle,
                                   "Valor Pago Insuficiente");
        return false;
    }
    return trocoPermitido(valorPagoTotal_);
}

bool TPagamento::trocoPermitido(Centesimos4 pagoTotal) const {
    // Paying no more than is due leaves no change, which any cash covers.
    if (pagoTotal - valorAPagar_ <= TotalEfetivo()) return true;
    // The permission is called at each check, not stored, so a choice the host makes during the
    // payment counts at once.
    if (trocoAlemDoEfetivo_ && trocoAlemDoEfetivo_()) return true;
    dialogs::information(kTrocoSomenteEmVale);
    return false;
}

bool TPagamento::cabeSemTroco(Centesimos4 valor) const {
    // The new total is formed first; a sum that money cannot hold is refused as an invalid value
    // before the change rule is asked.
    const std::optional<Centesimos4> pago = platform::format::somaSeCouber(valorPagoTotal_, valor);
    if (!pago) {
        dialogs::error("Valor Invalido");
        return false;
    }
    return trocoPermitido(*pago);
}

json::Array TPagamento::GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco) {
    if (pdvId >= 0) {
        // The change line is added before the stamping loop so that it gets pdv_id and
        // hibrido_baixa_id like the other lines.
        if (valorPagoTotal_ > valorAPagar_ && !semTroco) {
            LinhaPagamento troco;
            troco.display = "troco";
            troco.tipo_liquidacao = "troco";
            // Negative by construction: due 50.00 and paid 60.00 give 500000 - 600000 = -100000,
            // that is -10.00.
            troco.valor = duasCasas(duasCasas(valorAPagar_) - duasCasas(valorPagoTotal_));
            linhas_.push_back(std::move(troco));
            recalcular();
        }
        for (LinhaPagamento& l : linhas_) {
            l.pdv_id = pdvId;
            l.hibrido_baixa_id = hibridoBaixaId;
        }
    }
    // With a negative pdvId nothing above runs, and the lines are written as they stand.
    json::Array a;
    for (const LinhaPagamento& l : linhas_)
        a.add(LinhaParaJson(l));
    return a;
}

// ---------------------------------------------------------------------------------------------
// Registering lines

Registro TPagamento::RegistrarEfetivo(std::string_view valor, const OpcaoPagamento* moeda,
                                      int64_t moedaPadraoId) {
    const std::optional<Centesimos4> v = valorPositivo(valor);
    if (!v) return Registro::ValorRecusado;
    // Cash skips the change rule applied to other kinds and checks only that the total stays
    // within what money holds; ValidarPagamento still rules on the change of the whole payment.
    if (*v == 0) return Registro::Ignorado;
    if (!platform::format::somaSeCouber(valorPagoTotal_, *v)) {
        dialogs::error("Valor Invalido");
        return Registro::ValorRecusado;
    }
    LinhaPagamento l;
    l.valor = *v;
    l.tipo_liquidacao = "efetivo";
    if (moeda) {
        l.moeda_id = moeda->id;
        // The default currency's line reads plain "Efetivo"; any other names its currency.
        l.display = moeda->id == moedaPadraoId ? "Efetivo" : "Efetivo (" + moeda->descricao + ")";
    } else {
        // Without a chosen currency, moeda_id is set only from a default above 0; otherwise it
        // stays null.
        if (moedaPadraoId > 0) l.moeda_id = moedaPadraoId;
        l.display = "Efetivo";
    }
    Adicionar(std::move(l));
    return Registro::Lancado;
}

// A line of a kind that needs a choice (a card's brand, a PIX account): the typed amount refused
// or passed over as for any line, the kind's own checks (verificar, when given), the choice
// required with the kind's message; then the line preencher fills, of that amount and with the
// choice's id as its brand.
Registro TPagamento::RegistrarComEscolha(
    std::string_view valor, const OpcaoPagamento* escolha, const char* semEscolha,
    const std::function<bool()>& verificar,
    const std::function<void(LinhaPagamento&, const OpcaoPagamento&)>& preencher) {
    const std::optional<Centesimos4> v = valorPositivo(valor);
    if (!v) return Registro::ValorRecusado;
    if (*v == 0) return Registro::Ignorado;
    // The order is amount, the kind's own check, the change rule, then the choice, so a missing
    // brand is reported only after the instalment count has passed.
    if (verificar && !verificar()) return Registro::Recusado;
    if (!cabeSemTroco(*v)) return Registro::ValorRecusado;
    if (!escolha || escolha->id <= 0) {
        dialogs::warning(semEscolha);
        return Registro::SemSelecao;
    }
    LinhaPagamento l;
    l.valor = *v;
    preencher(l, *escolha);
    // Set after preencher, so preencher cannot change it; for a PIX line this is the account's id.
    l.cartao_bandeira_id = escolha->id;
    Adicionar(std::move(l));
    return Registro::Lancado;
}

Registro TPagamento::RegistrarCredito(std::string_view valor, const OpcaoPagamento* bandeira,
                                      const std::string& autorizacao, std::string_view parcelas) {
    // Written by the check lambda and read by the fill lambda, which relies on RegistrarComEscolha
    // running verificar before preencher.
    int64_t n = 0;
    const auto parcelasValidas = [&] {
        // Text that is not a whole number reads as 0 and gets the same message as 0: "abc" gives n
        // = 0 and is refused.
        n = platform::text::parseWhole(trimBlanks(parcelas)).value_or(0);
        if (n <= 0) {  // a negative count is no more a count than 0
            dialogs::information("Numero de parcelas invalida");
            return false;
        }
        // With maxParcelas_ 2, a typed "3" is refused here.
        if (n > maxParcelas_) {
            dialogs::information(
                "Numero de parcelas Excede maximo permitido\r Verifique prazo de pagamento ");
            return false;
        }
        return true;
    };
    return RegistrarComEscolha(valor, bandeira, "Bandeira Não selecionada", parcelasValidas,
                               [&](LinhaPagamento& l, const OpcaoPagamento& b) {
                                   l.tipo_liquidacao = "credito";
                                   l.display = "Crédito(" + b.descricao + ") ";
                                   l.cartao_nsu = autorizacao;
                                   l.cartao_parcela = n;
                               });
}

Registro TPagamento::RegistrarDebito(std::string_view valor, const OpcaoPagamento* bandeira,
                                     const std::string& autorizacao) {
    return RegistrarComEscolha(
        valor, bandeira, "Bandeira Não selecionada", {}, [&](LinhaPagamento& l, const OpcaoPagamento& b) {
            l.tipo_liquidacao = "debito";
            l.display = "Débito(" + b.descricao + ") ";
            l.cartao_nsu = autorizacao;
            l.cartao_parcela = maxParcelas_;  // the term's instalment count, kept as written
        });
}

Registro TPagamento::RegistrarPix(std::string_view valor, const OpcaoPagamento* conta) {
    return RegistrarComEscolha(valor, conta, "Banco Pix Não selecionado", {},
                               [](LinhaPagamento& l, const OpcaoPagamento&) {
                                   l.tipo_liquidacao = "pix";
                                   l.display = "Pix";
                               });
}

Registro TPagamento::RegistrarCheque(const DadosCheque& ch) {
    // Only a value that reads as 0 (or nothing typed) is passed over; any other text goes through
    // the checks, and one that is not a plain number is refused below with a message.
    const std::string_view valorTexto = trimBlanks(ch.valor);
    // Empty text reads as 0 and is passed over; unreadable text reads as nothing, is not equal to
    // 0 and continues to the checks.
    if (platform::format::valorDigitado(valorTexto) == std::optional<Centesimos4>(0))
        return Registro::Ignorado;
    // Cheques need a registered customer: a PessoaId of 0 or 1 is refused.
    if (pessoaId_ <= 1) {
        dialogs::information("Não Aceito cheque de cliente sem cadastro");
        return Registro::Recusado;
    }
    const std::optional<QDate> vencimento = platform::format::parseDate(ch.vencimento);
    if (!vencimento) {
        dialogs::information("Vencimento Cheque invalido");
        return Registro::Recusado;
    }
    // The fields are checked in this order, and only the first blank one is reported.
    const std::pair<const std::string*, const char*> obrigatorios[] = {
        {&ch.numero, "Numero Cheque invalido"},
        {&ch.banco, "Nome Banco invalido"},
        {&ch.documento, "Documento Emissor Cheque"},
        {&ch.nome, "Nome Emissor Cheque"}};
    for (const auto& [campo, mensagem] : obrigatorios) {
        if (trimBlanks(*campo).empty()) {
            dialogs::information(mensagem);
            return Registro::Recusado;
        }
    }
    // The cheque's own reading, as its page has always read the value: a plain decimal number with
    // "," ("1.200,00" does not read); every other typed amount is read by valorDigitado.
    const std::optional<double> valorDoCheque = platform::format::parseFloat(valorTexto, ',');
    const std::optional<Centesimos4> fixo =
        valorDoCheque ? platform::format::paraFixoSeCouber(*valorDoCheque) : std::nullopt;
    if (!fixo || *valorDoCheque == 0 || *valorDoCheque < 0) {
        dialogs::information("Valor do Cheque Invalido");
        return Registro::ValorRecusado;
    }
    if (!cabeSemTroco(*fixo)) return Registro::ValorRecusado;
    LinhaPagamento l;
    l.valor = *fixo;
    l.tipo_liquidacao = "cheque";
    // The label carries the due date as typed, not the parsed date.
    l.display = "Cheque: " + ch.vencimento;
    l.chequeBanco = ch.banco;
    l.cheque_agencia = ch.agencia;
    l.cheque_agencia_digito = ch.agenciaDigito;
    l.cheque_conta = ch.conta;
    l.cheque_conta_digito = ch.contaDigito;
    l.cheque_emitente = ch.nome;
    l.cheque_cpf_cnpj = ch.documento;
    l.cheque_numero = ch.numero;
    l.cheque_vencimento = *vencimento;
    // The issuer's person is the payment's person, not taken from the page.
    l.cheque_pessoa_id = pessoaId_;
    Adicionar(std::move(l));
    return Registro::Lancado;
}

// ---------------------------------------------------------------------------------------------
// Vouchers

bool TPagamento::ValeCreditoLancado(int64_t valeId) const {
    // An id of 0 or below never matches, so a typed voucher number that is not a whole number
    // passes this check and is caught by the reply's id.
    if (valeId <= 0) return false;
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "vale" && l.vale_id == valeId) return true;
    return false;
}

bool TPagamento::ValePresenteLancado(std::string_view codigo) const {
    const std::string_view procurado = trimBlanks(codigo);
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "vale_presente" && l.codigo_vale_presente &&
            trimBlanks(*l.codigo_vale_presente) == procurado)
            return true;
    return false;
}

namespace {

// GET <rota><code as one path segment> on the main API host, through waitFor.
bool consultarVale(startup::TRequisicao& r, const std::string& rota, const std::string& codigo,
                   const startup::WaitFor& waitFor) {
    const bool ok = startup::chamarApi(r, {"get", rota + startup::encodePathSegment(codigo)}, waitFor);
    return ok;
}

// Amounts in the operator's prompts and labels use the session's totals mask.
std::string dinheiro(double valor) {
    return platform::format::formatFloat(startup::Sessao().MascaraTotalizador(true), valor);
}

}  // namespace

bool TPagamento::LancarValeCredito(const std::string& numeroDigitado, const startup::WaitFor& waitFor) {
    const std::string numero(trimBlanks(numeroDigitado));
    if (numero.empty()) {
        dialogs::warning("Numero do vale não informado");
        return false;
    }
    // MsgErro ends the operation here, before any request is sent.
    if (ValeCreditoLancado(platform::text::parseWhole(numero).value_or(0))) MsgErro("Vale Ja Lançado");

    startup::TRequisicao r;
    // A failed request shows the back office's reply text and returns true, so the page clears the
    // number.
    if (!consultarVale(r, "finance/voucher-credit/", numero, waitFor)) {
        dialogs::warning("Vale Invalido: " + r.Resposta);
        return true;
    }
    json::Object& vale = r.RespostaJson;
    // The typed number need not be the back office's id (leading zeros, a code): the reply's id
    // is checked too, so one voucher is never taken twice.
    if (ValeCreditoLancado(vale.integer("id"))) MsgErro("Vale Ja Lançado");
    // The status is lowered first, so "B" and "b" are refused alike.
    const std::string status = platform::text::toLowerAscii(vale.str("status"));
    if (status == "b") MsgErro("Vale Credito BLOQUEADO");
    if (status == "u") MsgErro("Vale Credito Ja UTILIZADO");
    if (status == "c") MsgErro("Vale Credito Ja CANCELADO");
    const double valor = vale.number("valor");
    if (!dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                     "Registrar Vale\rValor:" + dinheiro(valor), true))
        return true;
    // The zero value is refused only after the operator has confirmed, and it returns false so the
    // page keeps the number.
    if (platform::format::paraFixo(valor) == 0) {
        dialogs::error("Vale crédito com saldo zero ");
        return false;
    }
    LinhaPagamento l;
    // The whole voucher value is taken, even beyond what is missing; the change rule then applies
    // through ValidarPagamento.
    l.valor = platform::format::paraFixo(valor);
    l.tipo_liquidacao = "vale";
    // The label uses the number as typed, untrimmed.
    l.display = "Vale Credito " + numeroDigitado;
    l.vale_id = vale.integer("id");
    Adicionar(std::move(l));
    return true;
}

bool TPagamento::LancarValePresente(const std::string& codigoDigitado, const startup::WaitFor& waitFor) {
    if (!ehVenda_) {
        dialogs::warning("Operação valida somente para Venda");
        return false;
    }
    const std::string codigo(trimBlanks(codigoDigitado));
    if (codigo.empty()) {
        dialogs::warning("Numero do vale presente não informado");
        return false;
    }
    // Gift vouchers are matched by trimmed code only; no reply id is compared.
    if (ValePresenteLancado(codigo)) MsgErro("Vale Presente Ja Lançado");

    startup::TRequisicao r;
    if (!consultarVale(r, "finance/gift-voucher/", codigo, waitFor)) {
        dialogs::warning("Vale Presente Invalido");
        return true;
    }
    json::Object& vale = r.RespostaJson;
    const std::string status = platform::text::toLowerAscii(vale.str("status"));
    if (status == "b") MsgErro("Vale Presente BLOQUEADO");
    if (status == "d") MsgErro("Vale Presente Livre");
    const Centesimos4 saldo = platform::format::paraFixo(vale.number("saldo"));
    // A balance of nothing, or below it, pays nothing: refused before it is offered.
    if (saldo <= 0) {
        dialogs::error("Vale presente sem saldo !!!");
        return false;
    }
    if (!dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                     "Registrar Vale\rValor:" + dinheiro(platform::format::deFixo(saldo)),
                                     true))
        return true;
    // What is missing is measured after the operator's answer.
    const Centesimos4 faltante = valorAPagar_ - valorPagoTotal_;
    if (faltante <= 0) {
        dialogs::error("Valor Ja liquidado !!!");
        return false;
    }
    LinhaPagamento l;
    l.tipo_liquidacao = "vale_presente";
    l.display = "Vale Presente " + codigo;
    // With 80.00 missing and a balance of 50.00, the line takes 50.00; with 30.00 missing, it
    // takes 30.00 and the label shows a balance of 20.00 left.
    if (faltante >= saldo) {
        l.valor = saldo;
    } else {
        l.valor = faltante;
        l.display += " Saldo : " + dinheiro(platform::format::deFixo(saldo - faltante));
    }
    l.vale_id = vale.integer("id");
    l.codigo_vale_presente = codigo;
    Adicionar(std::move(l));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cashback

void TPagamento::CalcularCashback(const json::Object& venda, double aliqDesconto) {
    FigurasCashback& c = Cashback;
    c.TotalProdutosCashback = 0;
    c.CashbackEstimado = 0;
    c.TotalProdutosSemCashback = 0;
    // With an empty sale document CashbackLancado is not recomputed; only the three totals are
    // zeroed.
    if (venda.empty()) return;
    c.CashbackLancado = TotalDoTipo("cashback");
    const json::Value& itens = venda["itens"];
    if (!itens.isArray()) return;
    for (const json::Value& v : itens.asArray()) {
        if (!v.isObject()) continue;
        const json::Object& item = v.asObject();
        Centesimos4 valor = platform::format::paraFixo(item["vl_produtos"].asNumber());
        // A product without its own discount is reduced by ValorPercentual of its value at the
        // typed overall rate; a product with its own discount is taken as is.
        if (item["vl_desconto"].asNumber() == 0)
            valor -= platform::format::paraFixo(
                startup::ValorPercentual(platform::format::deFixo(valor), aliqDesconto));
        // aliq_cashback above 0 decides which total the product joins, and only those products add
        // their cachBackEstimado.
        if (item["aliq_cashback"].asNumber() > 0) {
            c.TotalProdutosCashback += valor;
            c.CashbackEstimado += platform::format::paraFixo(item["cachBackEstimado"].asNumber());
        } else {
            c.TotalProdutosSemCashback += valor;
        }
    }
}

bool TPagamento::AplicarTetoCashback(double teto, double disponivel, const std::string& mascara,
                                     std::string& rotulo) {
    FigurasCashback& c = Cashback;
    c.TetoCashback = platform::format::paraFixo(teto);
    if (c.TetoCashback == 0) {
        dialogs::error("Não possui teto informado para uso cashback");
        return false;
    }
    // The label shows the ceiling as given, before the cap below.
    rotulo = "( " + std::to_string(startup::Truncar(platform::format::deFixo(c.TetoCashback))) + " %)";
    // The cap is 100 % in fixed point, 100 x kEscalaMoeda.
    if (c.TetoCashback > 100 * kEscalaMoeda) c.TetoCashback = 100 * kEscalaMoeda;
    Centesimos4 utilizavel = platform::format::paraFixo(startup::ValorPercentual(
        platform::format::deFixo(c.TotalProdutosSemCashback + c.TotalProdutosCashback),
        platform::format::deFixo(c.TetoCashback)));
    const Centesimos4 livre = platform::format::paraFixo(disponivel);
    // Usable is the lower of products times ceiling and the available amount; the cashback already
    // launched is then taken off.
    if (utilizavel >= livre) utilizavel = livre;
    c.CashbackUtilizavel = utilizavel - c.CashbackLancado;
    rotulo += platform::format::formatFloat(mascara, platform::format::deFixo(c.CashbackUtilizavel));
    return true;
}

Registro TPagamento::LancarCashback(std::string_view valor) {
    const std::optional<Centesimos4> lido = platform::format::valorDigitado(valor);
    // Unlike the other kinds, 0 is refused here, not passed over, and so are negative and
    // unreadable amounts.
    if (!lido || *lido <= 0) {
        dialogs::error("Valor Invalido!");
        return Registro::Recusado;
    }
    // Both sides are rounded to 2 places in "U" mode before comparing, and the line takes the
    // rounded typed amount.
    const double digitado = startup::ArredondarDecimal(2, "U", platform::format::deFixo(*lido));
    const double utilizavel =
        startup::ArredondarDecimal(2, "U", platform::format::deFixo(Cashback.CashbackUtilizavel));
    if (utilizavel < digitado) {
        dialogs::error("Saldo Insuficiente/ Ou superior A Pagar!");
        return Registro::Recusado;
    }
    LinhaPagamento l;
    l.valor = platform::format::paraFixo(digitado);
    l.tipo_liquidacao = "cashback";
    l.display = "CashBack";
    Adicionar(std::move(l));
    return Registro::Lancado;
}

std::string TPagamento::GerarQuitacaoTexto(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco) {
    // Has the same effects on the lines as GerarQuitacao, with the array returned as JSON text.
    return GerarQuitacao(pdvId, hibridoBaixaId, semTroco).toJson();
}

}  // namespace pdv::sale
