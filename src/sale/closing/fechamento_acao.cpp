/*
 * Judges the sale window's closing action from a PedidoFechamento the window fills and answers
 * with a DestinoFechamento. AvaliarFechamento runs its steps in a fixed order: the totals, the
 * gift-voucher customer, the row checks, then either the pre-sale branch or the general checks,
 * the club, the pre-sale divergence, the cashback, the counter normalisation and the raffle. The
 * first step that stops shows its message and returns Nenhum. The helpers read the draft's tables
 * through TConexao queries keyed by hibrido_id. The club step may re-price the draft and refresh
 * the request through recarregar before the later steps read it.
 */
#include "sale/closing/fechamento_acao.h"

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "sale/closing/sorteio.h"
#include "sale/draft/balcao.h"
#include "sale/draft/model_pessoa.h"
#include "sale/item/club.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;

// Column width passed with each parameter of an approval request.
constexpr int kLargura = 15;

// A question with Yes and No in an information box.
bool perguntar(const std::string& texto) {
    // Callers read true as the Yes answer.
    return dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle, texto, true);
}

// Turns a fixed-point money amount into a double through dinheiro and shows it with two decimals.
std::string valor(int64_t fixo) {
    return fmt::formatFloat("#0.00", dinheiro(fixo));
}

// The checkout grid's rows: the counter layout has no such grid.
const std::vector<LinhaGrade>& gradeDoCaixa(const PedidoFechamento& p) {
    // The empty vector is static, so the returned reference outlives the call.
    static const std::vector<LinhaGrade> nenhuma;
    return p.balcao ? nenhuma : p.grade;
}

// The checks that stop the action before any question; false when one of them stopped it.
bool verificarLinhas(PedidoFechamento& p) {
    startup::TSessao& sessao = startup::Sessao();
    // The counter layout tests its own rows and the delivery choice; the checkout grid is not read
    // here.
    if (p.balcao) {
        if (!p.entregaEscolhida && p.entregaVisivel) {
            dialogs::warning("Tipo de Entrega Não informado");
            return false;
        }
        // Only a row whose vl_produtos is exactly 0 stops the action.
        for (double v : p.valoresBalcao) {
            if (v == 0) {
                dialogs::information("A Produtos sem preço ");
                return false;
            }
        }
        // The terminal is asked about the delivery type only when nothing was chosen in the combo.
        if (!p.entregaEscolhida && sessao.RequisitarTipoEntrega(std::to_string(p.vendaId), true)) {
            dialogs::information("Tipo de Entrega Não informada");
            return false;
        }
        return true;
    }
    // Checkout layout: the first grid row whose subtotal is exactly 0 stops the action.
    for (const LinhaGrade& l : gradeDoCaixa(p)) {
        if (l.subTotal == 0) {
            dialogs::information("A Produtos sem preço ");
            return false;
        }
    }
    return true;
}

bool semVendedor(int64_t vendaId) {
    // The seller query runs first; a draft without a seller stops only when the session's
    // InformarVendedor is on.
    return VendedorVenda(vendaId) == 0 && startup::Sessao().InformarVendedor();
}

// A pre-sale terminal checks the seller and the sign of what may be discounted only.
DestinoFechamento preVenda(PedidoFechamento& p) {
    if (semVendedor(p.vendaId)) {
        dialogs::warning("Vendedor não informado");
        return DestinoFechamento::Nenhum;
    }
    // The total is rounded to cents half away from zero before the sign test: -0.004 becomes 0.00
    // and passes, while -0.005 becomes -0.01 and stops.
    const double descontavel = dinheiro(p.totais.TotalDescontavel);
    // Below 0 at the two places the message shows.
    if (fmt::roundHalfAway(descontavel, 2) < 0) {
        dialogs::warning("Valor da Operação não pode ser negativo (" +
                         fmt::formatFloat("0.00,", descontavel) + ")");
        return DestinoFechamento::Nenhum;
    }
    return DestinoFechamento::PreVenda;
}

// The checks of any other terminal before its questions.
bool verificarVenda(PedidoFechamento& p) {
    // The terminal's permission is checked before any total is read.
    if (!startup::Sessao().PermitirVendas()) {
        dialogs::information("Não Permitido Fechar venda neste terminal");
        return false;
    }
    // What is paid, with what a pre-sale's closing added to its rows (each part at its cents).
    const platform::format::Centesimos4 total = p.totais.totalPagar();
    // A zero total passes only when the checkout grid has rows; in the counter layout gradeDoCaixa
    // is empty, so a zero total stops there.
    if (total == 0 && gradeDoCaixa(p).empty()) {
        dialogs::information("Sem valor para finalizar venda");
        return false;
    }
    if (total < 0) {
        dialogs::warning("Valor da Operação não pode ser negativo");
        return false;
    }
    if (semVendedor(p.vendaId)) {
        dialogs::warning("Vendedor não informado");
        return false;
    }
    // With canal_venda_id 7, both the consumer (cliente_id 1) and a missing delivery address stop
    // the action.
    if (p.venda.integer("canal_venda_id") == 7) {
        if (p.venda.integer("cliente_id") == 1) {
            dialogs::information("Não é permitido cliente consumidor,  para venda delivery!");
            return false;
        }
        if (p.venda.integer("cliente_endereco_entrega_id") < 1) {
            dialogs::information("Não foi informado endereço para entrega!");
            return false;
        }
    }
    return true;
}

// The club's saving: the consumer may be named first, a customer outside the club enrolled.
bool clube(PedidoFechamento& p, const startup::WaitFor& espera,
           const std::function<void(PedidoFechamento&)>& recarregar) {
    // Without a club discount this step passes and asks nothing.
    if (p.totais.DescontoClube <= 0) return true;
    const std::string beneficio =
        "Esta venda possui benefícios de desconto para clientes participantes do clube.\rTotal de "
        "desconto: R$ " +
        valor(p.totais.DescontoClube) + "\r" + "\r";
    // For cliente_id 0 or 1, Yes stops so that a customer can be picked, and No lets the sale go
    // on without one.
    if (p.venda.integer("cliente_id") < 2)
        return !perguntar(beneficio +
                          "No entanto, nenhum cliente foi definido. Deseja definir um cliente agora?");
    // A customer already enrolled passes without a question.
    if (p.venda["clube_ativacao"].asBoolean()) return true;
    if (!perguntar(beneficio + "No entanto, o cliente não está inscrito no clube. Deseja inscrevê-lo agora?"))
        return false;
    TPessoa pessoa;
    // After enrolment the draft is re-priced for the club and the request refreshed, so the later
    // steps read the new totals.
    pessoa.AtivarClube(p.venda.str("cliente_id"), espera);
    AplicarClubeVenda(p.vendaId);
    if (recarregar) recarregar(p);
    return true;
}

// The cashback a DAV gives: a customer outside the programme may be enrolled, the consumer
// named first.
bool cashback(PedidoFechamento& p, const startup::WaitFor& espera) {
    // Only a model 3 draft with cashback above 0 reaches the questions.
    if (p.totais.TotalCashback <= 0 || p.venda.integer("modelo_documento_id") != 3) return true;
    const ClienteCashback cliente = LerClienteCashback(p.vendaId);
    const std::string gera = "Esta Venda gera cashback de: " + valor(p.totais.TotalCashback) + "\r";
    // Here the answer only decides the enrolment; the step passes either way.
    if (cliente.clienteId != "1" && cliente.programaCashback != "true") {
        if (perguntar(gera + " Porem Cliente não participa do programa de CashBack, Cadastrar Cliente? ")) {
            TPessoa pessoa;
            pessoa.AtivarCashback(cliente.clienteId, espera);
        }
        return true;
    }
    // For the consumer, Yes stops so that a customer can be named.
    if (cliente.clienteId == "1")
        return !perguntar(gera + " Porem não tem cliente definido, definir cliente ? ");
    return true;
}

}  // namespace

int64_t VendedorVenda(int64_t vendaId) {
    startup::TConexao c;
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.setSql("select vendedor_id from vendas  where hibrido_id = ?");
    q.bind(1, vendaId);
    q.open();
    const int64_t vendedor = q.eof() ? 0 : q.fieldByName("vendedor_id").asInteger();
    q.close();
    return vendedor;
}

// coalesce makes a customer without the flag read as 'false'. The inner join returns no row when
// the customer has no pessoas row, which leaves both texts empty.
ClienteCashback LerClienteCashback(int64_t vendaId) {
    startup::TConexao c;
    platform::db::Query& q = c.Qry;
    q.clearSql();
    q.addSql("select ");
    q.addSql(" coalesce(p.programa_cashback,'false') programa_cashback");
    q.addSql(" , v.cliente_id  ");
    q.addSql("from pessoas p ");
    q.addSql("join vendas v ");
    q.addSql("on v.cliente_id  = p.id ");
    q.addSql("where");
    q.addSql("  v.hibrido_id = ?");
    q.bind(1, vendaId);
    q.open();
    ClienteCashback cliente;
    if (!q.eof()) {
        cliente.clienteId = q.fieldByName("cliente_id").asString();
        cliente.programaCashback = q.fieldByName("programa_cashback").asString();
    }
    q.close();
    return cliente;
}

bool DivergenciaPreVenda(int64_t vendaId, const std::vector<LinhaGrade>& linhas) {
    startup::tLiberacao liberacao;
    liberacao.Tipo = startup::tLiberacao::DivergenciaPreVenda;
    liberacao.Referente = std::to_string(vendaId);
    liberacao.AdicionarParametro("Tipo", "Divergencia Pré-venda", kLargura);
    bool divergente = false;
    // Each unvalidated row adds a new line holding its description, the collected quantity and the
    // registered quantity, so the approval shows one block per row.
    for (const LinhaGrade& l : linhas) {
        if (l.validado) continue;
        divergente = true;
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Itens", l.descricao, kLargura);
        liberacao.AdicionarParametro("Esperado", platform::format::floatToStr(l.qtdeColetada), kLargura);
        liberacao.AdicionarParametro("Registrado", platform::format::floatToStr(l.quantidade), kLargura);
    }
    // When every row is validated, no approval is requested and the action goes on.
    if (!divergente) return false;
    liberacao.Solicitar();
    return !liberacao.Autorizado;
}

DestinoFechamento AvaliarFechamento(PedidoFechamento& p, const startup::WaitFor& espera,
                                    const std::function<void(PedidoFechamento&)>& recarregar) {
    constexpr DestinoFechamento parar = DestinoFechamento::Nenhum;
    // A draft holding a line or a total money cannot hold has no total to close.
    if (!p.totais.cabe) {
        dialogs::error("Valor Invalido");
        return parar;
    }
    if (p.venda["vale_presente"].asBoolean() && p.venda.integer("cliente_id") < 2) {
        dialogs::information("Rotina Vale Presente Obrigatorio Informar Cliente");
        return parar;
    }
    if (!verificarLinhas(p)) return parar;
    // A pre-sale terminal returns here, so it never reaches the club, cashback or raffle
    // questions.
    if (startup::Sessao().ModeloPreVendaPadrao()) return preVenda(p);
    if (!verificarVenda(p)) return parar;
    if (!clube(p, espera, recarregar)) return parar;
    // The divergence is read off the checkout grid: the counter layout has none to confer.
    if (p.venda.integer("pre_venda_id") > 0 && DivergenciaPreVenda(p.vendaId, gradeDoCaixa(p))) return parar;
    if (!cashback(p, espera)) return parar;
    // The counter rows are normalised only after every earlier check passed, so an earlier stop
    // leaves them as they were.
    if (p.balcao) NormalizarItensBalcao(p.vendaId);
    // PodeParticipar is tested first, so only an eligible draft is asked about the raffle. Yes
    // stops so the customer can be named, and No goes on to the wizard.
    if (TSorteio().PodeParticipar(std::to_string(p.vendaId)) &&
        perguntar("Checar com Cliente, para participar do sorteio\rIra Participar?"))
        return parar;
    return DestinoFechamento::Assistente;
}

}  // namespace pdv::sale
