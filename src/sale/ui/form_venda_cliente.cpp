// The sale window's customer, seller, CPF and address actions, its consultations and its
// cash-register actions (the rest of Tform_venda is in form_venda.cpp).
#include <QBoxLayout>
#include <QPalette>

#include <cstdio>
#include <optional>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_cliente.h"
#include "sale/item/club.h"
#include "sale/ui/f_pendente.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frmImportarPreVenda.h"
#include "sale/ui/grade_balcao.h"
#include "sale/ui/uf_historicoItem.h"
#include "sale/ui/view_produtos.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
using startup::Sessao;

namespace {

// A pre-sale terminal takes no cash-register operation; true when it refused.
bool recusadoEmPreVenda() {
    if (!Sessao().ModeloPreVendaPadrao()) return false;
    // The caller returns on true, so the register operation never starts.
    dialogs::warning("Ambiente Pré-venda não permite essa operação");
    return true;
}

// Opens a window of another subsystem through its seam.
void abrir(const platform::seam::Seam<void()>& seam, const char* janela) {
    // With no function behind the seam, nothing is opened.
    const auto f = seam.getOrReport(janela);
    if (!f) return;
    f();
}

}  // namespace

// The slots that can show dialogs run inside platform::ui::guard; the CPF colouring, which only
// sets a palette, does not.
void Tform_venda::conectarAcoesCliente() {
    connect(sbEndereco, &QToolButton::clicked, this,
            [this] { platform::ui::guard([this] { sbEnderecoClick(); }); });
    connect(cb_entrega, &QComboBox::activated, this,
            [this] { platform::ui::guard([this] { cb_entregaSelect(); }); });
    connect(ed_cpf, &QLineEdit::textChanged, this, [this] { ed_cpfChange(); });
    for (QRadioButton* r : {rbSaida, rbEntrada}) {
        r->setEnabled(true);
        r->setFocusPolicy(Qt::NoFocus);
        // A click on either radio triggers acOperacao, which reads rbEntrada to store the
        // operation.
        connect(r, &QRadioButton::clicked, acOperacao, &QAction::trigger);
    }
    // textChanged fires only on later edits, so the colour is set once here for the initial text.
    ed_cpfChange();

    // The counter layout's header goes above its grid.
    pnlBalcaoCabecalho = new TpnlBalcaoCabecalho(pnlBalcao);
    // The header is inserted only when the panel's layout is a box layout.
    if (auto* caixa = qobject_cast<QBoxLayout*>(pnlBalcao->layout()))
        caixa->insertWidget(0, pnlBalcaoCabecalho);
    TpnlBalcaoCabecalho* c = pnlBalcaoCabecalho;
    // Both address combos share EnderecoSelecionado: true means the delivery combo, false the
    // billing one.
    connect(c->cbEntrega, &QComboBox::activated, this,
            [this] { platform::ui::guard([this] { EnderecoSelecionado(true); }); });
    connect(c->cbFaturamento, &QComboBox::activated, this,
            [this] { platform::ui::guard([this] { EnderecoSelecionado(false); }); });
    connect(c->ckAplicarSt, &QCheckBox::clicked, this,
            [this] { platform::ui::guard([this] { ckAplicarStClick(); }); });
    // Leaving the additional-info box stores its text through ac_dadosAdicionais; clicking the
    // seller runs the seller change.
    connect(c, &TpnlBalcaoCabecalho::infoAdicionalSaiu, ac_dadosAdicionais, &QAction::trigger);
    connect(c, &TpnlBalcaoCabecalho::vendedorClicado, ac_alterarVendedor, &QAction::trigger);
    // The customer's code: Enter looks it up, "..." searches.
    connect(c->frameBalcaoCliente->EditID, &QLineEdit::returnPressed, this,
            [this] { platform::ui::guard([this] { frameBalcaoClienteEnter(); }); });
    connect(c->sbBuscarCliente, &QToolButton::clicked, ac_alterarCliente, &QAction::trigger);
}

// ---------------------------------------------------------------------------------------------
// Customer, addresses, CPF

void Tform_venda::ac_alterarClienteExecute() {
    const int64_t venda = VendaAtual();
    // A non-positive draft id means no sale is open, and every action here then does nothing.
    if (venda <= 0) return;
    // A draft converted from a conditional or reservation keeps its customer.
    if (ConversaoCondicional(Venda)) {
        dialogs::warning("Cliente não pode ser alterado em conversão de condicional/reserva");
        return;
    }
    Sessao().IdSelecionado.clear();
    const auto busca = seams::customerSearch.getOrReport("Pesquisa de clientes");
    if (!busca) return;
    const std::optional<PessoaEscolhida> escolhida = busca(false);
    // A cancelled search, or a pick with neither a positive id nor a non-blank offline code,
    // changes nothing.
    if (!escolhida || (escolhida->id <= 0 && platform::text::trimBlanks(escolhida->codigoOff).empty()))
        return;
    aplicarCliente(venda, *escolhida);
}

// The order matters. Without the delivery question, the flag makes CarregarEnderecos write the
// first address during the reload. With it, the address chooser opens only after the draft is
// reloaded with the new customer.
void Tform_venda::aplicarCliente(int64_t venda, const PessoaEscolhida& escolhida) {
    const bool perguntarEntrega = Sessao().ConfCanalVenda();
    if (!perguntarEntrega) SelecionarEnderecoPrincipal = true;
    AlterarClienteVenda(venda, escolhida);
    AplicarClubeVenda(venda);
    CarregarVendaAtual();
    if (perguntarEntrega) sbEnderecoClick();
}

void Tform_venda::frameBalcaoClienteEnter() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    TframePessoaGet* frame = pnlBalcaoCabecalho->frameBalcaoCliente;
    // An empty code searches, as F1 does.
    if (platform::text::trimBlanks(frame->EditID->text().toStdString()).empty())
        return ac_alterarClienteExecute();
    if (ConversaoCondicional(Venda)) {
        dialogs::warning("Cliente não pode ser alterado em conversão de condicional/reserva");
        // The header is reloaded so the code box shows the draft's customer again instead of the
        // typed code.
        CarregarCabecalhoBalcao();
        return;
    }
    // A code of no active person was told by the frame, which keeps the focus on the code.
    if (!frame->Localizar()) return;
    const int64_t id = frame->ObterId();
    // Re-entering the draft's own customer (draft 15, typed 15) does nothing. If the draft holds
    // an offline code, typing 15 still applies customer 15.
    if (id == Venda.integer("cliente_id") &&
        platform::text::trimBlanks(Venda.str("cliente_codigooff")).empty())
        return;
    aplicarCliente(venda, PessoaEscolhida{id, ""});
}

void Tform_venda::CarregarEnderecos() {
    // The flag is for the header load that follows the customer's pick only: a customer without
    // an address must not leave it set for the next draft shown, whose chosen addresses stay.
    const bool principal = SelecionarEnderecoPrincipal;
    SelecionarEnderecoPrincipal = false;
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    // The addresses are listed in both combos before any is chosen.
    const std::vector<EnderecoCliente> enderecos = sale::CarregarEnderecos(Venda.str("cliente_id"));
    pnlBalcaoCabecalho->ListarEnderecos(enderecos);
    // A customer picked without the delivery question gets the principal address.
    if (!enderecos.empty() && principal) {
        // The first listed address is stored on the draft, and the header is reread so that the
        // header shows it.
        GravarEnderecos(venda, enderecos.front().id);
        Venda = CabecalhoVenda(venda);
    }
}

void Tform_venda::CarregarCabecalhoBalcao() {
    TpnlBalcaoCabecalho* c = pnlBalcaoCabecalho;
    const int64_t cliente = Venda.integer("cliente_id");
    c->frameBalcaoCliente->EditID->setText(QString::number(cliente));
    c->frameBalcaoCliente->edt_name->setText(
        QString::fromStdString(std::string(platform::text::trimBlanks(Venda.str("n_cliente")))));
    c->ckAplicarSt->setChecked(Venda.str("aplicar_st") == "true");
    c->m_infoAdicional->setPlainText(
        QString::fromStdString(std::string(platform::text::trimBlanks(Venda.str("dados_adicionais")))));
    char codigo[32];
    // The seller id is zero-padded to six digits: seller 42 shows as "000042 " followed by the
    // seller's name.
    std::snprintf(codigo, sizeof codigo, "%06lld", static_cast<long long>(Venda.integer("vendedor_id")));
    c->ed_vendedorBalcao->setText(
        QString::fromStdString(std::string(codigo) + " " + Venda.str("n_vendedor")));
    const std::pair<QComboBox*, const char*> combos[] = {{c->cbEntrega, "cliente_endereco_entrega_id"},
                                                         {c->cbFaturamento, "cliente_endereco_id"}};
    for (const auto& [combo, coluna] : combos) {
        TpnlBalcaoCabecalho::Selecionar(combo, Venda.integer(coluna));
        // A stored address id that is not in the combo leaves it without a selection. The combo is
        // then marked by Colorir, except when the customer id is 1.
        if (combo->currentIndex() < 0) TpnlBalcaoCabecalho::Colorir(combo, cliente != 1);
    }
    const std::string entrega = Venda.str("entrega");
    // No signal of cb_entrega fires while the draft's value is put into it.
    const QSignalBlocker bloqueio(cb_entrega);
    // "true" selects row 0, "false" row 1, and anything else (such as an empty value) leaves no
    // row selected.
    cb_entrega->setCurrentIndex(entrega == "true" ? 0 : entrega == "false" ? 1 : -1);
}

// An address chosen in the delivery (entrega) or the billing combo: stored on the sale, or, for
// the combo's "new address" row, the address form opened.
void Tform_venda::EnderecoSelecionado(bool entrega) {
    const int64_t venda = VendaAtual();
    QComboBox* combo = entrega ? pnlBalcaoCabecalho->cbEntrega : pnlBalcaoCabecalho->cbFaturamento;
    // A combo cleared to no selection stores nothing.
    if (venda <= 0 || combo->currentIndex() < 0) return;
    TpnlBalcaoCabecalho::Colorir(combo, false);
    const int64_t id = TpnlBalcaoCabecalho::IdSelecionado(combo);
    // The "new address" row has id -1. The combo is reset first, so a cancelled form leaves no
    // address chosen.
    if (id == -1) {
        combo->setCurrentIndex(-1);
        CadastrarEndereco(entrega);
        return;
    }
    GravarEndereco(venda, entrega, id);
}

void Tform_venda::CadastrarEndereco(bool entrega) {
    const auto formulario = seams::addressForm.getOrReport("Cadastro de endereço");
    if (!formulario) return;
    const std::optional<EnderecoCadastrado> novo = formulario(Venda.integer("cliente_id"));
    // A cancelled form, or one returning a non-positive id, stores nothing.
    if (!novo || novo->id <= 0) return;
    pnlBalcaoCabecalho->AdicionarEndereco(
        novo->id, TextoEndereco(novo->endereco, novo->numero, novo->bairro, novo->cidade, novo->uf));
    TpnlBalcaoCabecalho::Selecionar(
        entrega ? pnlBalcaoCabecalho->cbEntrega : pnlBalcaoCabecalho->cbFaturamento, novo->id);
    // The new address, now selected in the combo that asked, has a real id and is stored on the
    // draft.
    EnderecoSelecionado(entrega);
}

void Tform_venda::ckAplicarStClick() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    AlterarAplicarStVenda(venda, pnlBalcaoCabecalho->ckAplicarSt->isChecked());
    // The header is reread before the totals are recomputed, so they use the new ST flag.
    Venda = CabecalhoVenda(venda);
    AtualizarTotais();
}

void Tform_venda::ac_dadosAdicionaisExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    // The whole text of the info box replaces the draft's additional data.
    AlterarDadosAdicionaisVenda(venda, pnlBalcaoCabecalho->m_infoAdicional->toPlainText().toStdString());
    CarregarVendaAtual();
}

void Tform_venda::sbEnderecoClick() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    const auto escolher = seams::addressChooser.getOrReport("Seleção de endereço");
    if (!escolher) return;
    const int64_t cliente = Venda.integer("cliente_id");
    // The chooser starts on the draft's current delivery address. Its answer goes to
    // GravarEnderecos.
    const int64_t endereco = escolher(cliente, Venda.integer("cliente_endereco_entrega_id"));
    GravarEnderecos(venda, endereco);
    CarregarVendaAtual();
}

void Tform_venda::cb_entregaSelect() {
    const int64_t venda = VendaAtual();
    // Without the session's delivery control, the combo's choice is not stored.
    if (venda <= 0 || !Sessao().LerGerarControleEntrega()) return;
    // "Sim" stores true; any other text stores false.
    AlterarEntregaVenda(venda, cb_entrega->currentText() == "Sim");
}

void Tform_venda::acOperacaoExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    // A checked Entrada radio stores true; Saída stores false.
    AlterarOperacaoVenda(venda, rbEntrada->isChecked());
    CarregarVendaAtual();
}

void Tform_venda::ac_alterarCPFExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    std::string cpf(platform::text::trimBlanks(Venda.str("cpf")));
    auto digitado = dialogs::service().input(dialogs::kDefaultTitle, "Informe CPF", cpf, false);
    if (!digitado) return;
    cpf = *digitado;
    // A blank answer is accepted and stored, clearing the CPF. Any other text is asked again until
    // ValidarCpfCnpj accepts it.
    while (!cpf.empty() && !startup::ValidarCpfCnpj(cpf, true)) {
        // Cancelling a repeated box keeps the text and asks again.
        if (auto novo = dialogs::service().input(dialogs::kDefaultTitle, "Informe CPF Novamente", cpf, false))
            cpf = *novo;
    }
    AlterarCpfVenda(venda, cpf);
    // Reloading the drafts rebuilds the tabs, so the draft's tab is found again by its stored id
    // and reselected.
    CarregarVendas(false);
    for (int i = 0; i < TabControl1->count(); ++i)
        if (TabControl1->tabData(i).toLongLong() == venda) {
            TabControl1->setCurrentIndex(i);
            break;
        }
}

void Tform_venda::ed_cpfChange() {
    // Green ($8000) with a CPF, red ($000000FF) without.
    QPalette p = ed_cpf->palette();
    // Text made only of spaces counts as empty and shows red.
    p.setColor(QPalette::Base, ed_cpf->text().trimmed().isEmpty() ? QColor(255, 0, 0) : QColor(0, 128, 0));
    ed_cpf->setPalette(p);
}

// ---------------------------------------------------------------------------------------------
// Consultations

void Tform_venda::ac_historicoExecute() {
    const auto historico = seams::customerHistory.getOrReport("Histórico do cliente");
    if (!historico) return;
    historico(CodigoClienteHistorico(Venda));
    // An order the history imported shows as the current tab.
    if (static_cast<int>(CarregarVendasAbertas().size()) != TabControl1->count()) CarregarVendas(true);
}

namespace {

// The item selected in the layout's grid: its product, grade and description; nothing when the
// grid has no rows.
struct ItemSelecionado {
    std::string produtoId;
    std::string gradeId;
    std::string descricao;
};

std::optional<ItemSelecionado> itemSelecionado(const Tform_venda& j) {
    if (j.LayoutBalcao()) {
        const int linhas = j.qbalcaoitens->rowCount();
        if (linhas == 0) return std::nullopt;
        const QModelIndex atual = j.gridBalcao->currentIndex();
        // At the counter, a grid without a current row gives the first record.
        const platform::json::Object& r = j.qbalcaoitens->Registro(atual.isValid() ? atual.row() : 0);
        return ItemSelecionado{r["produto_id"].asString(), r["grade_id"].asString(),
                               r["descricao"].asString()};
    }
    if (j.qryItens->rowCount() == 0) return std::nullopt;
    const QModelIndex atual = j.dbGridItens->currentIndex();
    // At the checkout, a grid without a current row gives the last row. Columns 1 and 2 hold the
    // product and description, and the grade stays empty.
    const int linha = atual.isValid() ? atual.row() : j.qryItens->rowCount() - 1;
    return ItemSelecionado{j.qryItens->item(linha, 1)->text().toStdString(),
                           {},
                           j.qryItens->item(linha, 2)->text().toStdString()};
}

}  // namespace

void Tform_venda::ac_historicoItensExecute() {
    const std::optional<ItemSelecionado> item = itemSelecionado(*this);
    if (!item) return;
    // The customer's code: the first 6 characters of the checkout's customer box, the customer
    // frame's code at the counter.
    const QString cliente =
        balcao_ ? pnlBalcaoCabecalho->frameBalcaoCliente->EditID->text() : ed_cliente->text().left(6);
    // The trimmed code is passed, so padding in the checkout box does not reach the history.
    Tf_historicoItem::Executar(cliente.trimmed().toStdString(), item->produtoId, this);
}

void Tform_venda::ac_HistoricoVendaExecute() {
    // The sales history of a product opens only in the counter layout.
    if (!balcao_) return;
    const std::optional<ItemSelecionado> item = itemSelecionado(*this);
    if (!item) return;
    TfrmViewProdutos::Executar(item->produtoId, item->gradeId, item->descricao, 0, this);
}

void Tform_venda::ac_infoProdutoExecute() {
    const std::optional<ItemSelecionado> item = itemSelecionado(*this);
    if (!item) return;
    TfrmConsultaPreco::ConsultarPreco(item->produtoId, this);
}

void Tform_venda::acConsultaPrecoExecute() {
    TfrmConsultaPreco::Executar(this);
}

void Tform_venda::acImportarPreVendaExecute() {
    // A gift-voucher draft cannot take an imported pre-sale.
    if (Venda["vale_presente"].asBoolean()) {
        dialogs::information("Rotina não permitido para Vale Presente");
        return;
    }
    // The tabs are reloaded only when the import reports success.
    if (TfrmImportarPreVenda::Executar()) CarregarVendas(true);
}

void Tform_venda::ac_valePresenteConsultaExecute() {
    abrir(seams::giftVoucherQuery, "Consulta de vale presente");
}

void Tform_venda::ac_condicionalExecute() {
    abrir(seams::conditionalList, "Condicional");
}

void Tform_venda::ac_devolucaoExecute() {
    abrir(seams::returnWindow, "Devolução");
}

// ---------------------------------------------------------------------------------------------
// Cash register

void Tform_venda::ac_sangriaExecute() {
    if (recusadoEmPreVenda()) return;
    Sessao().SangriaCaixa();
}

void Tform_venda::ac_suprimentoExecute() {
    if (recusadoEmPreVenda()) return;
    Sessao().SuprimentoCaixa();
}

void Tform_venda::ac_fechaCaixaExecute() {
    // At the counter, closing the register does nothing, without any message.
    if (recusadoEmPreVenda() || balcao_) return;
    // A hidden base panel means this checkout has no open register.
    if (pnlBasePDV->isHidden()) {
        dialogs::warning("Este Checkout não possui caixa em aberto");
        return;
    }
    if (TabControl1->count() > 0) startup::MsgErro("Existe vendas em andamento feche-as primeiro");
    Sessao().FecharCaixa();
    // After closing, the tabs are reloaded from the open drafts.
    CarregarVendas(false);
}

void Tform_venda::ac_recebimentoExecute() {
    if (recusadoEmPreVenda()) return;
    abrir(seams::storeCreditWindow, "Recebimento");
}

void Tform_venda::ac_pendenteExecute() {
    if (recusadoEmPreVenda()) return;
    Tf_pendente::Executar();
}

// ---------------------------------------------------------------------------------------------
// Cashback and club label

void Tform_venda::ExibirCashback() {
    // The label starts hidden and empty, so a customer without cashback or club discount shows
    // nothing.
    lCashBack->hide();
    lCashBack->clear();
    startup::TSessao& sessao = Sessao();
    const std::string mascara = sessao.MascaraTotalizador(true);
    std::string texto;
    std::string separador;
    if (VendaAtual() > 0 && sessao.CashbackAtivo()) {
        TPessoa pessoa;
        // Cashback is shown only for an open draft, with cashback active and a successful query.
        if (pessoa.ConsultarCashback(Venda.str("cliente_id"), &startup::TfrmWait::runWhileWaiting)) {
            if (pessoa.CashbackDisponivel > 0) {
                texto += "CashBack Disponivel : " +
                         platform::format::formatFloat(mascara, pessoa.CashbackDisponivel);
                // The separator is set only by an available amount. With only a future amount, the
                // club text follows it without the dashes.
                separador = "  -   ";
            }
            if (pessoa.CashbackFuturo > 0)
                texto += separador + "CashBack A Liberar : " +
                         platform::format::formatFloat(mascara, pessoa.CashbackFuturo);
            lCashBack->setText(QString::fromStdString(texto));
            lCashBack->show();
        }
    }
    // The club discount is appended even when cashback is off or its query failed.
    if (Totais.DescontoClube > 0) {
        texto +=
            separador + " Clube : " + platform::format::formatFloat(mascara, dinheiro(Totais.DescontoClube));
        lCashBack->setText(QString::fromStdString(texto));
        lCashBack->show();
    }
}

}  // namespace pdv::sale
