#include "app/seams.h"

#include <QString>

#include <algorithm>
#include <stdexcept>

#include "accounts/caixa_operacoes.h"
#include "accounts/historico_acoes.h"
#include "accounts/model_pessoa.h"
#include "accounts/ui/f_crediario.h"
#include "accounts/ui/f_fechamentoCaixa.h"
#include "accounts/ui/f_historico.h"
#include "accounts/ui/f_liquidacao.h"
#include "accounts/ui/f_saidaCaixa.h"
#include "accounts/ui/frmConfirmaCliente.h"
#include "accounts/ui/frmEndereco.h"
#include "accounts/ui/frmFiltroCliente.h"
#include "accounts/ui/frmPessoaView.h"
#include "accounts/ui/frmSelecaoEndereco.h"
#include "accounts/ui/frmValePresente.h"
#include "accounts/ui/frmValePresenteConsulta.h"
#include "accounts/untPessoaAPI.h"
#include "app/ui/frmPrincipal.h"
#include "app/ui/sincronizacao_downloads_ui.h"
#include "app/ui/sincronizacao_ui.h"
#include "conditional/controller_devolucao.h"
#include "conditional/ui/f_selecionaItensCondicional.h"
#include "conditional/ui/view_cliente_itens.h"
#include "conditional/ui/view_condicional.h"
#include "conditional/ui/view_condicional_filtrar.h"
#include "conditional/ui/view_devolucao_filtrar.h"
#include "platform/seam/seam.h"
#include "platform/ui/report_preview.h"
#include "printing/fiscal/notas_pendentes.h"
#include "printing/nfce_cupom.h"
#include "printing/relatorios/dav_espelhado.h"
#include "printing/relatorios/dav_matricial.h"
#include "printing/sessao_servicos.h"
#include "printing/ui/boletos_report.h"
#include "printing/ui/f_escolhaPrinter.h"
#include "printing/ui/relatorios_parcelas.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/closing/conversao_fiscal.h"
#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_acoes.h"
#include "sale/draft/venda_cliente.h"
#include "sale/draft/venda_tabela.h"
#include "sale/item/item_add.h"
#include "sale/prevenda/pedido.h"
#include "sale/ui/f_produtosPesquisaSelecao.h"
#include "sale/ui/f_vendaCusto.h"
#include "sale/ui/frmDefinirTabelaPreco.h"
#include "sale/ui/frmDelivery.h"
#include "sale/ui/frmSelecaoGradeKit.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/approval/frmLiberacao.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/wcursos.h"
#include "startup/ui/start/f_download.h"
#include "startup/ui/start/f_selecionaEmpresa.h"
#include "startup/ui/start/frm_login.h"

namespace pdv::app {

namespace seams = startup::seams;

// Started after the synchronisation threads, stopped before them.
constexpr int kResolucaoNotasPendentesOrder = 40;
constexpr int kResolucaoFechamentosOrder = 50;

void ImprimirLayoutDocumento(const std::string& layout, platform::json::Object& documento, bool direto) {
    if (layout == "matricial") return printing::ImprimirDavMatricial(documento, direto);
    if (layout == "espelhado" || layout == "krano")
        return printing::ImprimirDavEspelhado(documento, direto, layout == "krano");
    throw std::invalid_argument("Layout de relatório desconhecido: " + layout);
}

namespace {

// The start-up's windows and the main window.
void fillStartupSeams() {
    // Subsystem 1: the hourglass, the registration's company chooser, the self-update window,
    // the approval window.
    seams::screenCursor.fill(&startup::TWaitCursor::DefinirCursor);
    seams::companyChooser.fill(&startup::Tf_selecionaEmpresa::Escolher);
    seams::updateWindow.fill(&startup::Tf_download::Executar);
    seams::approvalWindow.fill(&startup::TfrmLiberacao::Executar);
    // The main window the login hands over to.
    seams::mainWindow.fill([]() -> startup::MainWindow* { return new TfrmPrincipal(); });
}

// Printing: models, receipts, reports, bank slips, layouts and the preview.
void fillPrintingSeams() {
    // Subsystem 3: the print-model chooser of sale documents.
    seams::printModelChooser.fill(&printing::Tf_escolhaPrinter::Escolher);
    // The NFC-e receipt and the SAT CF-e extract on the receipt printer.
    seams::nfceReceipt.fill(&printing::ImprimirNfceSessao);
    seams::satReceipt.fill(&printing::ImprimirSatSessao);
    // The closing's promissory notes and instalment booklet on A4, in the report preview.
    sale::seams::promissoryReport.fill([](platform::json::Object& venda) {
        platform::json::Object contexto = sale::CarregarContextoVenda(venda);
        printing::TfrmPromissoriaReport::Imprimir(contexto);
    });
    sale::seams::bookletReport.fill([](platform::json::Object& venda) {
        platform::json::Object contexto = sale::CarregarContextoVenda(venda);
        printing::TfrmCarneReport::Imprimir(contexto);
    });
    // The express bank slips of the customer history, in their preview.
    printing::seams::bankSlips.fill(&printing::TfrmBoletoReport::Imprimir);
    // The page layouts of sale documents, and the preview window of page reports.
    seams::documentLayouts.fill(&ImprimirLayoutDocumento);
    printing::seams::reportPreview.fill([](const platform::report::Document& documento) {
        platform::ui::ReportPreview::Executar(
            documento, {}, [titulo = documento.title](const QString& falha) {
                startup::GravarLog("Falha no relatório " + titulo.toStdString() + ": " + falha.toStdString());
            });
    });
}

// The sale window's own pickers and windows.
void fillSaleSeams() {
    // Subsystem 2: the variant pick and the kit window of adding an item, the price-table choice
    // of a terminal without a table.
    sale::seams::productVariantPicker.fill(&sale::Tf_produtosPesquisaSelecao::Escolher);
    sale::seams::kitGradeWindow.fill(&sale::TfrmSelecaoGradeKit::Executar);
    seams::priceTablePicker.fill(&sale::TfrmDefinirTabelaPreco::Escolher);
    // The delivery question of a new sale's channel.
    seams::deliveryPrompt.fill(&sale::TfrmShowDelivery::Executar);
    // The sale actions' cost view.
    sale::seams::costWindow.fill(&sale::Tf_vendaCusto::Executar);
}

// Customers, their history, the cash register and store credit.
void fillCustomerSeams() {
    // Subsystem 5: the customer search (the sale window's F1 and "+", the person frame), the
    // delivery-address chooser and the address form of the sale window; the duplicate-phone
    // dialog of a registration and the person view of a back-office record.
    sale::seams::customerSearch.fill(&accounts::TfrmFiltroCliente::Escolher);
    sale::seams::addressChooser.fill(&accounts::TfrmSelecaoEndereco::Escolher);
    sale::seams::addressForm.fill(&accounts::TfrmEndereco::Executar);
    accounts::seams::duplicatePhoneDialog.fill(&accounts::TfrmConfirmaCliente::Executar);
    accounts::seams::personView.fill(&accounts::TfrmPessoaView::Mostrar);

    // Subsystem 5: the customer history, from the person frame and the sale window.
    sale::seams::customerHistory.fill(&accounts::Tf_historico::Executar);

    // Subsystem 5: the cash register's closing and its withdrawals and deposits; the gift voucher
    // sold and a card's history; the store-credit collection and the payment of an amount due.
    seams::cashClosingWindow.fill(&accounts::Tf_fechamentoCaixa::Executar);
    seams::cashInOutWindow.fill(&accounts::Tf_saidaCaixa::Executar);
    sale::seams::giftVoucherWindow.fill(&accounts::TfrmValePresente::Executar);
    sale::seams::giftVoucherQuery.fill(&accounts::TfrmValePresenteConsulta::Executar);
    sale::seams::storeCreditWindow.fill(&accounts::Tf_crediario::Executar);
    sale::seams::liquidationWindow.fill(&accounts::Tf_liquidacao::Executar);
}

// Conditional sales.
void fillConditionalSeams() {
    // Subsystem 4: the selection of a conditional's kept items the sale invoices (Ctrl+I).
    sale::seams::conditionalItemsWindow.fill(&conditional::Tf_selecionaItensCondicional::Executar);
    // The customer history's conditional actions: the receipt and the editor.
    accounts::seams::conditionalReceipt.fill(&conditional::Tf_condicional::ImprimirRecibo);
    accounts::seams::conditionalEditor.fill(&conditional::Tf_condicional::Abrir);
    // The conditional list (F9 in the sale window).
    sale::seams::conditionalList.fill(&conditional::Tfrm_CondicionalFIltrar::Executar);
    // The price consultation's "Ver Clientes": who holds the product on conditional sale.
    sale::seams::productHolders.fill(&conditional::MostrarClientesProduto);
}

// Back-office orders and returns.
void fillOrderAndReturnSeams() {
    // The back office's orders: the history imports them as drafts of the sale window; the sale
    // window's cancel releases an edited quote. Their calls run behind the wait window.
    accounts::seams::orderImport.fill(
        [](int64_t tipoDocumento, int64_t pedidoId, bool converter, bool editar) {
            sale::BuscarPedidoEdicao(pedidoId,
                                     {.modelo = tipoDocumento, .novoRascunho = converter, .editando = editar},
                                     &startup::TfrmWait::runWhileWaiting);
        });
    sale::seams::orderEditCancel.fill([](const std::string& pedidoId) {
        return sale::CancelarEdicaoPedido(pedidoId, &startup::TfrmWait::runWhileWaiting);
    });
    // Subsystem 4: the return list (the sale window's Ctrl+D), from which returns are made,
    // cancelled and reprinted; the history's reprint of a return's voucher.
    sale::seams::returnWindow.fill(&conditional::Tf_devolucaoFiltrar::Executar);
    accounts::seams::returnVoucher.fill([](int64_t devolucaoId) {
        conditional::TDevolucao devolucao;
        devolucao.Id = devolucaoId;
        devolucao.Imprimir(true, &startup::TfrmWait::runWhileWaiting);
    });
}

// The main window's threads.
void registerThreads() {
    // The main window's synchronisation threads: upload, pictures, data; then, once, the
    // resolution of the fiscal copies and the register closings a stop left pending.
    registerUploadThread();
    registerDownloadThreads();
    registerJobAfterLogin(kResolucaoNotasPendentesOrder, [] {
        return [usuarioId = startup::Sessao().UsuarioId](const std::atomic<bool>* parar) {
            printing::ResolverNotasPendentes(usuarioId, {}, parar);
        };
    });
    // And the register closings a stop left stored.
    registerJobAfterLogin(kResolucaoFechamentosOrder, [] {
        return [](const std::atomic<bool>* parar) { accounts::ResolverFechamentosPendentes({}, parar); };
    });
}

}  // namespace

void fillSeams() {
    fillStartupSeams();
    fillPrintingSeams();
    fillSaleSeams();
    fillCustomerSeams();
    fillConditionalSeams();
    fillOrderAndReturnSeams();
    registerThreads();
}

const std::vector<SeamLeftEmpty>& seamsLeftEmpty() {
    static const std::vector<SeamLeftEmpty> lista = {
        {"clock", "the shop clock reads the system clock; tests move it"},
        {"finishWriting", "a finish derives its rows as the program finishes; tests force its other ways"},
    };
    return lista;
}

std::vector<std::string_view> seamsUnaccountedFor() {
    std::vector<std::string_view> faltam;
    for (const platform::seam::SeamBase* s : platform::seam::allSeams()) {
        if (s->filled()) continue;
        const auto& vazias = seamsLeftEmpty();
        const bool listada = std::any_of(vazias.begin(), vazias.end(),
                                         [&](const SeamLeftEmpty& v) { return v.name == s->name(); });
        if (!listada) faltam.push_back(s->name());
    }
    return faltam;
}

}  // namespace pdv::app
