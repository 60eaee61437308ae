// The printer-options window, the serial-port dialog and the print-model chooser, offscreen, with
// the scripted dialog service; and the main window's "Configuração Impressora" down to the bytes a
// printer receives.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <set>

#include "app/ui/frmPrincipal.h"
#include "platform/escpos/endpoints.h"
#include "platform/escpos/escpos.h"
#include "platform/escpos/ports.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/report_preview.h"
#include "printing/ui/boletos_report.h"
#include "printing/ui/f_configPrinter.h"
#include "printing/ui/f_escolhaPrinter.h"
#include "printing/ui/frConfiguraSerial.h"
#include "printing/ui/relatorios_parcelas.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/configuracao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
using namespace pdv::printing;
using namespace pdv::startup;
using pdv::app::TfrmPrincipal;
namespace escpos = pdv::platform::escpos;

namespace {

// A home with a database and a session; conf.ini written before the session reads it.
struct Ambiente {
    // Declared first, so the home exists before the constructor body writes conf.ini into it;
    // members are destroyed in reverse order, after the destructor body has released the session.
    test::TempHome home;
    // Stands in for the message boxes; tests read what would have been shown through calls() and
    // texts().
    test::ScopedDialogs dialogs;

    // The order matters: conf.ini is written first, then the data module and the quv_pdv table,
    // and the session comes last so it reads that file. An empty string writes no conf.ini at all,
    // so the session starts from its own defaults.
    explicit Ambiente(const std::string& conf = {}) {
        if (!conf.empty()) home.write("conf.ini", conf);
        DataModuleCreate();
        TConexao c;
        // Created ahead of createSession. "if not exists" lets the step run even when the table is
        // already there.
        c.ExecutaSQL("create table if not exists quv_pdv (token_local text, apelido text, id integer)", "t");
        createSession();
    }
    // Undoes the constructor in reverse. The chooser seam is emptied first because
    // escolhaPelaSessao fills it, and a later test must not find that window still wired into the
    // session.
    ~Ambiente() {
        seams::printModelChooser.fill({});
        releaseSession();
        Tdm::destroy();
    }
    // Reads the file as it is now. Tests snapshot it before an action and compare afterwards to
    // prove nothing was written.
    std::string conf() const { return home.read("conf.ini"); }
};

// Plain substring test, used on conf.ini text and on printed bytes.
bool contem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

// Keyboard tests need the window active so that key clicks reach it. A failing QVERIFY here
// returns from this helper only; the failure is still recorded for the running test.
void ativar(QWidget* w) {
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

}  // namespace

// Each private slot is one Qt Test case, run in declaration order. init() runs before every case.
class JanelasImpressaoTest : public QObject {
    Q_OBJECT

  private slots:
    // Applied before every case so that a port nobody answers, as in impressaoDeTeste, gives up
    // after half a second.
    void init() { escpos::setDefaultPortTimeout(std::chrono::milliseconds(500)); }

    // ------------------------------------------------------------------------------------------
    // Print-model chooser

    void escolhaSemMemoriaAbreEmCupom() {
        // No conf.ini is written, so there is no remembered choice. Until the window is answered,
        // Modelo stays -1 and Visualizar stays false; once shown, it offers "Cupom" with the
        // preview unticked but enabled.
        Ambiente a;
        Tf_escolhaPrinter j;
        QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Escolha Impressora"));
        QCOMPARE(j.Modelo, -1);
        QCOMPARE(j.Visualizar, false);
        j.show();
        QCOMPARE(j.cbModelo->currentText(), QString("Cupom"));
        QVERIFY(!j.clVisualizar->isChecked());
        QVERIFY(j.clVisualizar->isEnabled());
    }

    // Only "-1", "1", "true" and "TRUE" tick the box. "sim", the empty value and "0" leave it
    // unticked.
    void escolhaLeAPreviaComoBooleano() {
        // The remembered preview is a Boolean: the "-1"/"0" this window writes, or true/false.
        const std::pair<const char*, bool> casos[] = {
            {"-1", true},   {"1", true},      {"0", false},   {"true", true},
            {"TRUE", true}, {"false", false}, {"sim", false}, {"", false},
        };
        // Each case gets a fresh Ambiente with its own conf.ini and session, so one case's value
        // cannot leak into the next.
        for (const auto& [valor, marcado] : casos) {
            Ambiente a(std::string("[default_print]\r\nprinter=1\r\nvisualizar=") + valor + "\r\n");
            Tf_escolhaPrinter j;
            j.show();
            // The value itself is the failure message, so a failing case names itself.
            QVERIFY2(j.clVisualizar->isChecked() == marcado, valor);
        }
    }

    // Three answers and one Esc run in sequence on the same conf.ini. Each window reopens with
    // what the previous one stored.
    void escolhaGuardaAResposta() {
        Ambiente a;
        {
            Tf_escolhaPrinter j;
            j.show();
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so
            // the test emits it to behave like a real pick.
            j.cbModelo->setCurrentIndex(1);
            emit j.cbModelo->activated(1);
            j.clVisualizar->setChecked(true);
            // Accepting copies the choice into Modelo and Visualizar. The window is then destroyed
            // at the end of the block, before conf.ini is read.
            j.Button1->click();
            QCOMPARE(j.Modelo, 1);
            QCOMPARE(j.Visualizar, true);
            QCOMPARE(j.result(), int(QDialog::Accepted));
        }
        // A ticked preview is stored as "-1", the form escolhaLeAPreviaComoBooleano also reads
        // back as true.
        QVERIFY(contem(a.conf(), "[default_print]"));
        QCOMPARE(LerConf(setting("default_print", "printer")), std::string("1"));
        QCOMPARE(LerConf(setting("default_print", "visualizar")), std::string("-1"));

        // Choosing "Cupom" greys the preview out: the answer has no preview, the memory keeps the tick.
        {
            // Reopens on model 1 with the tick remembered. Picking "Cupom" through activated greys
            // the box, so the answer carries no preview while conf.ini keeps visualizar=-1.
            Tf_escolhaPrinter j;
            j.show();
            QCOMPARE(j.cbModelo->currentIndex(), 1);
            QVERIFY(j.clVisualizar->isChecked());
            j.cbModelo->setCurrentIndex(0);
            emit j.cbModelo->activated(0);
            QVERIFY(!j.clVisualizar->isEnabled());
            j.Button1->click();
            QCOMPARE(j.Modelo, 0);
            QCOMPARE(j.Visualizar, false);
        }
        QCOMPARE(LerConf(setting("default_print", "printer")), std::string("0"));
        QCOMPARE(LerConf(setting("default_print", "visualizar")), std::string("-1"));

        // Without picking a model, a ticked preview counts even for "Cupom".
        {
            // Reopens on "Cupom" with the box still enabled, because the greying comes only from
            // the activated signal and none was sent. The remembered tick therefore counts in the
            // answer.
            Tf_escolhaPrinter j;
            j.show();
            QCOMPARE(j.cbModelo->currentIndex(), 0);
            QVERIFY(j.clVisualizar->isEnabled());
            j.Button1->click();
            QCOMPARE(j.Modelo, 0);
            QCOMPARE(j.Visualizar, true);
        }

        // Esc: no answer, conf.ini untouched.
        const std::string antes = a.conf();
        {
            Tf_escolhaPrinter j;
            // Activated so the Escape key reaches the dialog. Index 2 is set but never confirmed,
            // so Esc leaves Modelo at -1 and the result at Rejected.
            ativar(&j);
            j.cbModelo->setCurrentIndex(2);
            QTest::keyClick(&j, Qt::Key_Escape);
            QCOMPARE(j.Modelo, -1);
            QCOMPARE(j.Visualizar, false);
            QCOMPARE(j.result(), int(QDialog::Rejected));
        }
        QCOMPARE(a.conf(), antes);
    }

    // ------------------------------------------------------------------------------------------
    // Promissory notes and booklet in the report preview

    void notasECarneAbremNaPrevia() {
        // [logo] names logo.png, and the empresa row names the same file. parametros_venda is
        // linked through parametros_venda_id = 1 and has casadecimal_totalizador = 2.
        Ambiente a("[logo]\r\nfileName=logo.png\r\n");
        TConexao c;
        c.ExecutaSQL(
            "create table empresa (id integer, empresa text, cidade text, uf text, logo_file text, log_url "
            "text, "
            "parametros_venda_id integer)",
            "t");
        c.ExecutaSQL(
            "insert into empresa values (1, 'Comercial Aurora Ltda', 'Curitiba', 'PR', 'logo.png', "
            "'http://127.0.0.1:9/nao', 1)",
            "t");
        c.ExecutaSQL("create table parametros_venda (id integer, casadecimal_totalizador integer)", "t");
        c.ExecutaSQL("insert into parametros_venda values (1, 2)", "t");
        std::filesystem::create_directories(a.home / "logo");
        QImage logo(30, 30, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(QString::fromStdString((a.home / "logo" / "logo.png").string())));

        // Five instalments of one document, 1 to 5 of 5, each 10.5 and due on the same day, for
        // one client. Both reports get a fresh copy.
        auto contexto = [] {
            platform::json::Object c;
            platform::json::Array& itens = c.arr("itens");
            for (int i = 1; i <= 5; ++i) {
                platform::json::Object& p = itens.addObject();
                p.put("documento", "001-000123");
                p.put("parcela", i);
                p.put("parcela_de", 5);
                p.put("vencimento", "2031-01-10");
                p.put("valor", 10.5);
            }
            c.obj("cliente").put("nome", "Maria da Silva");
            return c;
        };
        // Runs the promissory notes first and then the booklet with the same data.
        for (const bool carne : {false, true}) {
            platform::json::Object c = contexto();
            int paginas = -1;
            // The hook runs when the next ReportPreview goes modal. It records the page count and
            // rejects the preview so that Imprimir returns.
            test::onNextModal<platform::ui::ReportPreview>([&](platform::ui::ReportPreview& previa) {
                paginas = previa.pageCount();
                previa.reject();
            });
            if (carne)
                TfrmCarneReport::Imprimir(c);
            else
                TfrmPromissoriaReport::Imprimir(c);
            // Five instalments come out as two pages in both reports.
            QCOMPARE(paginas, 2);
            // The creation time given to each instalment stays in the caller's object.
            QVERIFY(!c.arr("itens")[4].asObject().str("datacriacao").empty());
        }
    }

    // The bank slips of a reply open in their preview under the slips' own title; a slip the
    // component refuses ends with its message and opens nothing.
    void boletosAbremNaPreviaOuDizemARecusa() {
        Ambiente a;
        auto resposta = [] {
            platform::json::Object r;
            // An empty layout, with a bank wallet for bank code 341, agency 0577 and account
            // 45678.
            r.put("layout", "");
            r.put("carteira", platform::json::Object{{"codigo_banco", 341},
                                                     {"agencia", "0577"},
                                                     {"conta_corrente", "45678"},
                                                     {"nome_correntista", "Loja Exemplo Ltda"},
                                                     {"carteira", "109"}});
            platform::json::Array& itens = r.arr("itens");
            // Two slips, documents "1587-1" and "1587-2", with ids 8101 and 8102, each 30.52 for
            // the same client.
            for (int i = 1; i <= 2; ++i)
                itens.add(
                    platform::json::Object{{"vencimento", "2031-01-10"},
                                           {"datacriacao", "2030-12-10T10:00:00.000-03:00"},
                                           {"documento", "1587-" + std::to_string(i)},
                                           {"id", 8100 + i},
                                           {"valor", 30.52},
                                           {"cliente", platform::json::Object{{"nome", "Maria da Silva"}}}});
            return r;
        };
        platform::json::Object r = resposta();
        QString titulo, oferecido;
        int paginas = -1;
        // The file-dialog hook is registered inside the preview hook, so it catches the save
        // dialog opened from btPdf and not some earlier modal.
        test::onNextModal<platform::ui::ReportPreview>([&](platform::ui::ReportPreview& previa) {
            titulo = previa.windowTitle();
            paginas = previa.pageCount();
            // "Salvar PDF": the slips are offered as boleto.pdf beside the executable.
            test::onNextModal<QFileDialog>([&](QFileDialog& salvar) {
                oferecido = salvar.selectedFiles().value(0);
                salvar.reject();
            });
            auto* salvarPdf = previa.findChild<QPushButton*>("btPdf");
            QVERIFY(salvarPdf);
            // The button is pressed from the keyboard: focus first, then Space.
            salvarPdf->setFocus();
            QTest::keyClick(salvarPdf, Qt::Key_Space);
            // Closes the preview once the save dialog has been rejected, letting Imprimir return.
            previa.reject();
        });
        TfrmBoletoReport::Imprimir(r);
        // The slips' preview carries its own title, unlike the other windows' "Tobrik Sistemas"
        // prefix.
        QCOMPARE(titulo, QString("Varnel Sistemas :: Boletos"));
        QCOMPARE(paginas, 2);
        QCOMPARE(oferecido, QString::fromStdString(
                                (std::filesystem::path(startup::PastaAplicacao()) / "boleto.pdf").string()));
        // A successful run shows no message at all.
        QVERIFY(a.dialogs->calls().empty());

        platform::json::Object longo = resposta();
        // Only the second slip changes. Its nine-digit id exceeds the eight-digit limit the
        // message names, while the first slip stays valid.
        longo.arr("itens")[1].asObject().set("id", 123456789);
        bool aberta = false;
        test::onNextModal<platform::ui::ReportPreview>([&](platform::ui::ReportPreview& previa) {
            aberta = true;
            previa.reject();
        });
        // Imprimir shows the message and then throws SilentAbort, and the preview hook never
        // fires.
        QVERIFY_THROWS_EXCEPTION(platform::dialogs::SilentAbort, TfrmBoletoReport::Imprimir(longo));
        QVERIFY(!aberta);
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Tamanho Máximo do Nosso Número é: 8"});
    }

    // conf.ini remembers model 2 with no preview. Filling the seam with Escolher makes the
    // session's EscolherModeloImpressao open the real chooser.
    void escolhaPelaSessao() {
        Ambiente a("[default_print]\r\nprinter=2\r\nvisualizar=0\r\n");
        startup::seams::printModelChooser.fill(&Tf_escolhaPrinter::Escolher);
        // Model 2 is shown as "Laser". Accepting it unchanged returns that model with visualizar
        // false, as remembered.
        test::onNextModal<Tf_escolhaPrinter>([](Tf_escolhaPrinter& j) {
            QCOMPARE(j.cbModelo->currentText(), QString("Laser"));
            j.Button1->click();
        });
        QCOMPARE(Sessao().EscolherModeloImpressao().toJson(),
                 std::string(R"({"modelo":2,"visualizar":false})"));
        // A rejected chooser yields modelo -1 and visualizar false, the same values the window
        // starts with.
        test::onNextModal<Tf_escolhaPrinter>([](Tf_escolhaPrinter& j) { j.reject(); });
        QCOMPARE(Sessao().EscolherModeloImpressao().toJson(),
                 std::string(R"({"modelo":-1,"visualizar":false})"));
    }

    // ------------------------------------------------------------------------------------------
    // Serial-port dialog

    void serialMostraEMantemOFluxoCoerente() {
        // The device's parameter string is set before show, and the controls are then checked
        // against it.
        Ambiente a;
        TfrConfiguraSerial d;
        QCOMPARE(d.windowTitle(), QString("Porta Serial"));
        d.Dispositivo.DefinirParamsString(
            "BAUD=250000 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS SEND_BYTES_COUNT=10 SEND_BYTES_INTERVAL=5");
        // The port typed before show ends up in Dispositivo.Porta, as the check below shows.
        d.cmbPortaSerial->setEditText("COM12");  // a port beyond the list
        d.show();
        QCOMPARE(d.cmbBaudRate->currentIndex(), -1);  // not in the list: nothing selected
        QCOMPARE(d.cmbDataBits->currentText(), QString("7"));
        QCOMPARE(d.cmbParity->currentText(), QString("Even"));
        QCOMPARE(d.cmbStopBits->currentText(), QString("2"));
        QCOMPARE(d.cmbHandShaking->currentText(), QString("RTS/CTS"));
        // RTS/CTS ticks hardware flow only.
        QVERIFY(d.chHardFlow->isChecked());
        QVERIFY(!d.chSoftFlow->isChecked());
        QCOMPARE(d.seSendBytesCount->value(), 10);
        QCOMPARE(d.seSendBytesInterval->value(), 5);
        QCOMPARE(d.Dispositivo.Porta, std::string("COM12"));

        // The handshake combo and the two flow boxes follow each other both ways. XON/XOFF ticks
        // software flow, DTR/DSR clears both boxes, ticking hardware flow picks RTS/CTS, unticking
        // it gives "Nenhum", and ticking software flow picks XON/XOFF.
        d.cmbHandShaking->setCurrentIndex(1);  // XON/XOFF
        QVERIFY(d.chSoftFlow->isChecked());
        QVERIFY(!d.chHardFlow->isChecked());
        d.cmbHandShaking->setCurrentIndex(3);  // DTR/DSR
        QVERIFY(!d.chSoftFlow->isChecked() && !d.chHardFlow->isChecked());
        d.chHardFlow->click();
        QCOMPARE(d.cmbHandShaking->currentText(), QString("RTS/CTS"));
        d.chHardFlow->click();
        QCOMPARE(d.cmbHandShaking->currentText(), QString("Nenhum"));
        d.chSoftFlow->click();
        QCOMPARE(d.cmbHandShaking->currentText(), QString("XON/XOFF"));

        // A typed speed that is not a number is refused and the device keeps its speed.
        d.cmbBaudRate->setEditText("rápido");
        // setEditText does not emit editingFinished, so the test sends it to commit the typed
        // speed.
        emit d.cmbBaudRate->lineEdit()->editingFinished();
        QCOMPARE(d.Dispositivo.Parametros.baud, 250000);
        // Exactly one message is shown, titled with "Exception", and baud stays at 250000.
        QCOMPARE(a.dialogs->calls().size(), size_t(1));
        QVERIFY(contem(a.dialogs->calls()[0].title, "Exception"));
        d.cmbBaudRate->setEditText("14400");
        emit d.cmbBaudRate->lineEdit()->editingFinished();
        // Index 3 of data bits is "8", index 0 of parity gives "N", and index 1 of stop bits gives
        // "1,5", written with a comma. The send interval keeps its 5.
        d.cmbDataBits->setCurrentIndex(3);
        d.cmbParity->setCurrentIndex(0);
        d.cmbStopBits->setCurrentIndex(1);
        d.seSendBytesCount->setValue(0);
        QCOMPARE(d.Dispositivo.ParamsString(),
                 std::string("BAUD=14400 DATA=8 PARITY=N STOP=1,5 HANDSHAKE=XON/XOFF "
                             "SEND_BYTES_COUNT=0 SEND_BYTES_INTERVAL=5"));
        // BitBtn2 cancels.
        d.BitBtn2->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // ------------------------------------------------------------------------------------------
    // Printer-options window

    void opcoesMostramOArquivo() {
        // The file stores the printer model and code page as numbers; the window shows the names
        // found at those positions. Keys absent here, such as EspacoEntreLinhas, show the window's
        // defaults.
        Ambiente a(
            "[PosPrinter]\r\nPorta=TCP:10.1.1.9:9100\r\nModelo=2\r\nColunas=40\r\nprintModelo="
            "2\r\nmodeloReport=1\r\n"
            "printDireto=0\r\nPaginaDeCodigo=6\r\n[Gaveta]\r\nTempoOff=20\r\n[Form]\r\njanela=1\r\n"
            "[Sat]\r\nhost=10.0.0.5\r\n[venda]\r\ncanalVenda=1\r\n");
        Tf_configPrinter j;
        j.show();
        QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Configurar Impressoras "));
        // 14 printer models and 7 code pages are offered.
        QCOMPARE(j.cbxModelo->count(), 14);
        QCOMPARE(j.cbxModelo->currentText(), QString("ppEscBematech"));
        QCOMPARE(j.cbxPagCodigo->count(), 7);
        QCOMPARE(j.cbxPagCodigo->currentText(), QString("pc1252"));
        QCOMPARE(j.cbxPorta->currentText(), QString("TCP:10.1.1.9:9100"));
        // Every fixed port stays listed alongside the port read from the file.
        for (const QString& fixa : Tf_configPrinter::PortasFixas())
            QVERIFY(j.cbxPorta->findText(fixa) >= 0);
        QCOMPARE(j.seColunas->value(), 40);
        QCOMPARE(j.seEspLinhas->value(), 5);
        QCOMPARE(j.seGavetaTempoOFF->value(), 50);  // 20 is below the control's minimum
        QCOMPARE(j.seQRCodeTipo->value(), 2);
        QCOMPARE(j.cbTipoImpressao->currentText(), QString("Escolher Relatorio"));
        QCOMPARE(j.cbModelo->currentText(), QString("Espelhado"));
        QVERIFY(j.cbReport->isEnabled());
        QCOMPARE(j.cbReport->currentText(), QString("Krano"));
        QCOMPARE(j.cbJanela->currentText(), QString("Maximizado"));
        // With SAT unticked the host field is disabled but still shows the stored host.
        QVERIFY(!j.ckSatMFE->isChecked());
        QVERIFY(!j.edtHostAPISat->isEnabled());
        QCOMPARE(j.edtHostAPISat->text(), QString("10.0.0.5"));
        QVERIFY(j.ckDelivery->isChecked());
        QVERIFY(j.cbCortarPapel->isChecked());
        QVERIFY(j.cbHRI->isChecked());
        QCOMPARE(j.cbTraduzirTags->toolTip(), QString("Traduz as Tags de Formatação e Cod.Barras"));

        // Dependent controls.
        j.cbModelo->setCurrentIndex(1);
        // Model index 1 greys out the report variant, and the SAT tick alone decides whether the
        // host can be edited.
        QVERIFY(!j.cbReport->isEnabled());
        j.ckSatMFE->setChecked(true);
        QVERIFY(j.edtHostAPISat->isEnabled());
        j.ckSatMFE->setChecked(false);
        QVERIFY(!j.edtHostAPISat->isEnabled());
    }

    // Numbers beyond what the controls allow are read as the controls show them, so the session
    // prints with what the window shows.
    void opcoesForaDaFaixaComoAJanelaMostra() {
        // Runs once with a huge value and once with a huge negative value for every numeric
        // option.
        for (const char* valor : {"1000000000", "-1000000000"}) {
            std::string conf;
            // Each key gets its own repeated section header and LF line endings, so the file is
            // read key by key whatever the section order.
            for (const char* chave : {"Colunas", "EspacoEntreLinhas", "LinhasBuffer", "LinhasPular"})
                conf += std::string("[PosPrinter]\n") + chave + "=" + valor + "\n";
            for (const char* chave : {"Largura", "Altura"})
                conf += std::string("[Barras]\n") + chave + "=" + valor + "\n";
            for (const char* chave : {"Tipo", "LarguraModulo", "ErrorLevel"})
                conf += std::string("[QRCode]\n") + chave + "=" + valor + "\n";
            for (const char* chave : {"KC1", "KC2", "FatorX", "FatorY"})
                conf += std::string("[Logo]\n") + chave + "=" + valor + "\n";
            for (const char* chave : {"Numero", "TempoOn", "TempoOff"})
                conf += std::string("[Gaveta]\n") + chave + "=" + valor + "\n";
            Ambiente a(conf);
            Tf_configPrinter j;
            j.show();
            const std::pair<QSpinBox*, const char*> campos[] = {
                {j.seColunas, "colunas"},
                {j.seEspLinhas, "espacoentrelinhas"},
                {j.seLinhasBuffer, "linhasbuffer"},
                {j.seLinhasPular, "linhaspular"},
                {j.seBarrasLargura, "largura"},
                {j.seBarrasAltura, "altura"},
                {j.seQRCodeTipo, "tipo"},
                {j.seQRCodeLarguraModulo, "larguramodulo"},
                {j.seQRCodeErrorLevel, "errorlevel"},
                {j.seLogoKC1, "kc1"},
                {j.seLogoKC2, "kc2"},
                {j.seLogoFatorX, "fatorx"},
                {j.seLogoFatorY, "fatory"},
                {j.seGavetaNum, "numero"},
                {j.seGavetaTempoON, "tempoon"},
                {j.seGavetaTempoOFF, "tempooff"},
            };
            for (const auto& [controle, membro] : campos) {
                // The session's value, read by lower-case member name, must equal what the control
                // shows. So out-of-range numbers are clamped by the session just as the spin box
                // clamps them.
                const int64_t lido = configInteger(Sessao().Config, membro);
                QVERIFY2(lido == controle->value(),
                         (std::string(membro) + "=" + std::to_string(lido)).c_str());
            }
        }
    }

    void gravarSairEAreaVazia() {
        Ambiente a(
            "[geral]\r\nversao=1.25.08.01\r\n[Gaveta]\r\nTempoOff=20\r\n[PosPrinter]\r\nprintModelo=2\r\n"
            "modeloReport=1\r\n");
        // The untouched file, including the version line and the drawer off-time of 20, kept for
        // comparison.
        const std::string original = a.conf();

        // A click on the empty area of "Configuração" does nothing.
        {
            Tf_configPrinter j;
            ativar(&j);
            j.seColunas->setValue(30);
            // A click 3 pixels in from the group box's bottom-left corner, where no control sits.
            // The window stays open and nothing is written.
            QTest::mouseClick(j.gbConfiguracao, Qt::LeftButton, {},
                              QPoint(3, j.gbConfiguracao->height() - 3));
            QVERIFY(j.isVisible());
            QCOMPARE(a.conf(), original);

            // Esc closes without writing; the session keeps the file's values.
            QTest::keyClick(&j, Qt::Key_Escape);
            QVERIFY(!j.isVisible());
            QCOMPARE(a.conf(), original);
            // 48 is what the session reads with no Colunas in the file; the 30 typed on screen was
            // discarded.
            QCOMPARE(Sessao().ConfColunas(), 48);
        }

        // F6 writes every option (the drawer off-time as the control shows it, the report variant
        // although greyed out, a port typed by hand) and sets the printer up again.
        Tf_configPrinter j;
        ativar(&j);
        // A path inside the temporary home that is not in the port list.
        const std::string naoListada = (a.home / "impressora-nao-listada.prn").string();
        j.cbxPorta->setEditText(QString::fromStdString(naoListada));
        // Model 0 greys the report variant, and the variant is still written below as
        // modeloReport=1.
        j.cbModelo->setCurrentIndex(0);
        QVERIFY(!j.cbReport->isEnabled());
        j.seColunas->setValue(42);
        // The host is typed while SAT is ticked and then SAT is unticked; the host is still saved.
        j.ckSatMFE->setChecked(true);
        j.edtHostAPISat->setText("192.168.0.9");
        j.ckSatMFE->setChecked(false);
        // F6 saves and accepts, closing the window.
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(!j.isVisible());
        QCOMPARE(j.result(), int(QDialog::Accepted));
        const std::string conf = a.conf();
        // TempoOff is written as 50, the value the control showed for the file's 20, and the
        // version line survives the rewrite.
        for (const std::string& linha : std::vector<std::string>{
                 "versao=1.25.08.01\r\n", "Porta=" + naoListada + "\r\n", "Colunas=42\r\n", "TempoOff=50\r\n",
                 "printModelo=0\r\n", "modeloReport=1\r\n", "host=192.168.0.9\r\n", "ativacao=0\r\n"})
            QVERIFY2(contem(conf, linha), linha.c_str());
        // The session was set up again from the written file, so it now prints with 42 columns.
        QCOMPARE(Sessao().ConfColunas(), 42);
    }

    // Tab (and Shift+Tab) alone visits every option of the window, the printer's model and port
    // among them, and comes back to where it began.
    void tabAlcancaCadaOpcao() {
        Ambiente a;
        Tf_configPrinter j;
        ativar(&j);
        // Wherever focus lands on activation is the point the cycle must return to.
        QWidget* inicio = QApplication::focusWidget();
        QVERIFY(inicio);
        for (const Qt::Key tecla : {Qt::Key_Tab, Qt::Key_Backtab}) {
            std::set<QWidget*> visitados;
            // 200 presses bound the walk. A cycle that never returns ends here, and the QCOMPARE
            // below then fails.
            for (int i = 0; i < 200; ++i) {
                // Sent to the window handle so the key takes the normal path through the window.
                // Backtab is paired with Shift as a real Shift+Tab would be.
                QTest::keyClick(j.windowHandle(), tecla,
                                tecla == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget* f = QApplication::focusWidget();
                QVERIFY(f);
                visitados.insert(f);
                if (f == inicio) break;
            }
            QCOMPARE(QApplication::focusWidget(), inicio);
            // The options that must be reached in both directions. A missing one is reported by
            // its object name.
            for (QWidget* opcao : std::initializer_list<QWidget*>{
                     j.cbxModelo, j.cbxPorta, j.btSearchPorts, j.btSerial, j.seColunas, j.edLog,
                     j.cbxPagCodigo, j.cbTipoImpressao, j.cbModelo, j.seBarrasLargura, j.seGavetaTempoOFF,
                     j.cbJanela, j.ckSatMFE, j.ckVendedorDefault, j.Button1, j.btSair})
                QVERIFY2(visitados.count(opcao), opcao->objectName().toUtf8().constData());
        }
    }

    // Esc with a drop-down list open closes the list only; the next Esc closes the window as
    // before, without writing.
    void escFechaSoALista() {
        Ambiente a;
        const std::string original = a.conf();
        Tf_configPrinter j;
        ativar(&j);
        j.seColunas->setValue(30);
        // The five drop-down lists of the options window, each opened and closed in turn.
        for (QComboBox* lista : {j.cbxModelo, j.cbxPorta, j.cbxPagCodigo, j.cbModelo, j.cbJanela}) {
            lista->showPopup();
            QVERIFY(lista->view()->isVisible());
            // The key goes the way a real one goes: to the list's own window, shortcuts first.
            QWidget* aberta = QApplication::activePopupWidget();
            QVERIFY(aberta && aberta->windowHandle());
            QTest::keyClick(aberta->windowHandle(), Qt::Key_Escape);
            QVERIFY2(!lista->view()->isVisible(), qPrintable(lista->objectName()));
            QVERIFY2(j.isVisible(), qPrintable(lista->objectName()));
        }
        // Closing the lists did not disturb the edit made before them.
        QCOMPARE(j.seColunas->value(), 30);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(!j.isVisible());
        QCOMPARE(j.result(), int(QDialog::Rejected));
        // The final Esc rejects the window and leaves conf.ini exactly as it was.
        QCOMPARE(a.conf(), original);

        // The same in the print-model chooser.
        Tf_escolhaPrinter e;
        ativar(&e);
        e.cbModelo->showPopup();
        QVERIFY(QApplication::activePopupWidget() && QApplication::activePopupWidget()->windowHandle());
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        QVERIFY(!e.cbModelo->view()->isVisible());
        QVERIFY(e.isVisible());
        QTest::keyClick(&e, Qt::Key_Escape);
        QVERIFY(!e.isVisible());
        // Esc after closing the list still rejects the chooser without an answer.
        QCOMPARE(e.Modelo, -1);

        // And in the serial-port dialog.
        TfrConfiguraSerial d;
        ativar(&d);
        // Port, speed and parity lists of the serial dialog, each opened and then closed with Esc.
        for (QComboBox* lista : {d.cmbPortaSerial, d.cmbBaudRate, d.cmbParity}) {
            lista->showPopup();
            QWidget* aberta = QApplication::activePopupWidget();
            QVERIFY(aberta && aberta->windowHandle());
            QTest::keyClick(aberta->windowHandle(), Qt::Key_Escape);
            QVERIFY2(!lista->view()->isVisible(), qPrintable(lista->objectName()));
            QVERIFY2(d.isVisible(), qPrintable(lista->objectName()));
        }
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // The port list offers this system's port names only, one example of each form, once each;
    // the box is wide enough for a device or file path.
    void portasDoSistemaEmCaixaLarga() {
        Ambiente a;
        Tf_configPrinter j;
        ativar(&j);
        std::set<escpos::PortKind> formas;
        std::set<std::string> vistas;
        for (int i = 0; i < j.cbxPorta->count(); ++i) {
            const std::string nome = j.cbxPorta->itemText(i).toStdString();
            // insert reports false for a name already seen, so any duplicate fails with that name.
            QVERIFY2(vistas.insert(nome).second, nome.c_str());
            // No backslash means no Windows-style device names.
            QVERIFY2(nome.find('\\') == std::string::npos, nome.c_str());
            escpos::PortTarget alvo;
            // Every listed name must be understood by resolvePort; a PortError fails the test with
            // the name.
            try {
                alvo = escpos::resolvePort(nome);
            } catch (const escpos::PortError&) {
                QFAIL(nome.c_str());
            }
            // File ports must be absolute paths.
            if (alvo.kind == escpos::PortKind::File) QVERIFY2(nome.starts_with('/'), nome.c_str());
        }
        // The fixed ports cover exactly five kinds.
        for (const QString& fixa : Tf_configPrinter::PortasFixas())
            formas.insert(escpos::resolvePort(fixa.toStdString()).kind);
        QCOMPARE(formas.size(), size_t(5));  // TCP, CUPS, serial, device, file

        // A long serial-by-id path and a long file path must both fit in the edit field; the
        // field's width is compared with the text's drawn width in the field's own font.
        for (const char* caminho : {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0",
                                    "/home/caixa/impressoras/recibos-caixa01.prn"}) {
            j.cbxPorta->setEditText(caminho);
            const int largura = j.cbxPorta->lineEdit()->fontMetrics().horizontalAdvance(caminho);
            QVERIFY2(j.cbxPorta->lineEdit()->width() > largura, caminho);
        }
    }

    void serialPelaJanelaDeOpcoes() {
        // The file already holds a serial port and a speed, which the serial dialog must pick up.
        Ambiente a("[PosPrinter]\r\nPorta=COM1\r\nDeviceParams=BAUD=9600\r\n");
        Tf_configPrinter j;
        ativar(&j);
        // Cancel changes nothing.
        test::onNextModal<TfrConfiguraSerial>([](TfrConfiguraSerial& d) {
            QCOMPARE(d.cmbPortaSerial->currentText(), QString("COM1"));
            d.cmbPortaSerial->setEditText("COM7");
            d.BitBtn2->click();
        });
        j.btSerial->click();
        QCOMPARE(j.cbxPorta->currentText(), QString("COM1"));
        // OK brings the port and the settings back; "Gravar" keeps them.
        test::onNextModal<TfrConfiguraSerial>([](TfrConfiguraSerial& d) {
            // setCurrentIndex does not send textActivated, so it is emitted by hand to apply
            // 115200 to the device.
            d.cmbPortaSerial->setEditText("/dev/ttyUSB0");
            d.cmbBaudRate->setCurrentIndex(d.cmbBaudRate->findText("115200"));
            emit d.cmbBaudRate->textActivated("115200");
            d.BitBtn1->click();
        });
        j.btSerial->click();
        QCOMPARE(j.cbxPorta->currentText(), QString("/dev/ttyUSB0"));
        // Button1 saves. The parameters are written in full, the defaults included, with the
        // handshake in upper case.
        j.Button1->click();
        QVERIFY(contem(a.conf(), "Porta=/dev/ttyUSB0\r\n"));
        QVERIFY(contem(a.conf(), "DeviceParams=BAUD=115200 DATA=8 PARITY=N STOP=1 HANDSHAKE=NENHUM"));
    }

    void gravarSemConfIniDizEFicaAberta() {
        // No conf.ini is written before the folder takes its place.
        Ambiente a;
        // A folder in conf.ini's place: the file cannot be written, whoever runs the test.
        std::filesystem::create_directory(a.home / "conf.ini");
        Tf_configPrinter j;
        ativar(&j);
        j.cbxPorta->setEditText("COM3");
        // The save action shows the message, and the window stays open and unanswered.
        j.ac_gravar->trigger();
        QCOMPARE(a.dialogs->texts(),
                 std::vector<std::string>{"Não foi possível gravar as configurações no arquivo conf.ini"});
        QVERIFY(j.isVisible());
        QCOMPARE(j.result(), int(QDialog::Rejected));
    }

    void impressaoDeTeste() {
        Ambiente a;
        // A local TCP listener that records the bytes it receives.
        test::TcpPrinter impressora;
        Tf_configPrinter j;
        ativar(&j);
        // Without a port there is nothing to print on.
        j.cbxPorta->setEditText("");
        j.btImprimirTeste->click();
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Informe a porta da impressora"});

        j.cbxPorta->setEditText(QString::fromStdString(impressora.portName()));
        j.cbxModelo->setCurrentIndex(1);
        j.btImprimirTeste->click();
        // Read before saving, so it holds only what the test print sent.
        const std::string recebido = impressora.received();
        j.Button1->click();  // the options on screen, saved, to work out what should have arrived
        const escpos::PrinterConfig c = printerConfigFrom(Sessao().Config);
        // The expected bytes are the init commands, then the translated test receipt, then a
        // real-time status query.
        QCOMPARE(recebido, escpos::initCommands(c.settings) +
                               escpos::translate(testReceiptText(Sessao().Config), c.settings) +
                               std::string(escpos::kRealTimeStatusQuery));
        // Still only the empty-port message: the test print itself showed nothing.
        QCOMPARE(a.dialogs->texts().size(), size_t(1));

        // A printer that is not there: the port's error message.
        Tf_configPrinter k;
        ativar(&k);
        // The listener is opened and closed inside the block, leaving a port number on which
        // nothing listens.
        int fechada = 0;
        {
            test::TcpPrinter sumiu;
            fechada = sumiu.port();
        }
        k.cbxPorta->setEditText(QString("TCP:127.0.0.1:%1").arg(fechada));
        k.btImprimirTeste->click();
        // The failure shows the port's message under this first line.
        QVERIFY(a.dialogs->texts().back().starts_with("Erro Porta Impressora\n"));
    }

    // ------------------------------------------------------------------------------------------
    // The main window

    void principalConfiguraEImprime() {
        Ambiente a;
        const std::string arquivo = (a.home / "recibos.prn").string();
        TfrmPrincipal p;
        // "Configuração Impressora" is Action2, and it sits in PopupMenu1.
        QAction* acao = p.findChild<QAction*>("Action2");
        QVERIFY(acao);
        QCOMPARE(acao->text(), QString("Configuração Impressora"));
        QVERIFY(p.PopupMenu1->actions().contains(acao));

        // Inside the options window: pick model 1, point the port at a file, print a test page,
        // then save.
        test::onNextModal<Tf_configPrinter>([arquivo](Tf_configPrinter& j) {
            j.cbxModelo->setCurrentIndex(1);
            j.cbxPorta->setEditText(QString::fromStdString(arquivo));
            j.btImprimirTeste->click();
            j.ac_gravar->trigger();
        });
        acao->trigger();
        // Searching for "\n" matches the line whether it ends in LF or CRLF.
        QVERIFY(contem(a.conf(), "Porta=" + arquivo + "\n"));
        const escpos::PrinterConfig c = printerConfigFrom(Sessao().Config);
        QCOMPARE(c.port, arquivo);
        // The file holds the init commands and the test receipt with no status query after them,
        // unlike the TCP test print. No message was shown.
        QCOMPARE(a.home.read("recibos.prn"),
                 escpos::initCommands(c.settings) +
                     escpos::translate(testReceiptText(Sessao().Config), c.settings));
        QVERIFY(a.dialogs->calls().empty());

        // A receipt printed by the session afterwards goes to the same printer.
        Sessao().Imprimir("</ce><n>Venda 1</n>", "venda", false, true);
        // The session's own receipt lands in the same file, translated with the same settings.
        QVERIFY(contem(a.home.read("recibos.prn"), escpos::translate("</ce><n>Venda 1</n>", c.settings)));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    // Keeps the application alive when a tested dialog closes as the last visible window.
    app.setQuitOnLastWindowClosed(false);
    JanelasImpressaoTest t;
    // Runs every private slot of the test object, taking Qt Test options from the command line.
    return QTest::qExec(&t, argc, argv);
}

#include "janelas_impressao_test.moc"
