// The synchronisation threads on the main window: started after it is shown in the order upload,
// image, data; stopped in the reverse order when it closes, each flag lowered before its stop,
// without waiting for a back office that does not answer; the status lights follow the upload
// thread.
#include <QMovie>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

#include "../loja_local.h"
#include "app/ui/frmPrincipal.h"
#include "app/ui/sincronizacao_downloads_ui.h"
#include "app/ui/sincronizacao_ui.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/base/sync_flags.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sincDados.h"
#include "startup/sync/sincImage.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace pdv;
using namespace pdv::startup;
using namespace pdv::app;
using namespace pdv::test::loja;

namespace {

QColor corDoTexto(QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

// A terminal of the sample shop with the operator logged in, against a running back office.
struct Terminal {
    test::TempHome home;
    test::SampleBackOffice backoffice;
    test::ScopedDialogs dialogs;
    std::string token;

    Terminal() {
        setPauseScale(0);
        backoffice.start();
        escreverConf(home.dir(), backoffice.baseUrl());
        DataModuleCreate();
        test::SampleShop shop(test::sampleDataDir());
        carregarLoja(shop);
        token = backoffice.state().addTerminal(1, "Caixa 1").token;
        abrirSessao(token);
    }
    ~Terminal() {
        PararSendJsonApi();
        if (sessionExists()) releaseSession();
        Tdm::destroy();
        setPauseScale(1);
    }
    // Closes the window as the operator does, answering Yes.
    void sair(TfrmPrincipal& p) {
        dialogs->answer(true);
        p.ac_sair->trigger();
    }
};

}  // namespace

class SincronizacaoUiTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { registerUploadThread(); }
    void cleanup() {
        for (int ordem : {kUploadThreadOrder, kPictureThreadOrder, kDataThreadOrder})
            unregisterMainWindowThread(ordem);
    }

    void iniciaEmOrdemEParaEmOrdemInversa() {
        Terminal t;
        std::vector<std::string> eventos;
        auto registrar = [&](int ordem, const char* nome, std::atomic<bool>* flag) {
            registerMainWindowThread(
                {ordem,
                 [&eventos, nome, flag](TfrmPrincipal&) {
                     *flag = true;
                     eventos.push_back(std::string("iniciar ") + nome +
                                       (sendJsonApiExists() ? " com upload" : " sem upload"));
                 },
                 [&eventos, nome, flag] {
                     eventos.push_back(std::string("parar ") + nome + (*flag ? " flag alta" : " flag baixa") +
                                       (sendJsonApiExists() ? " com upload" : " sem upload"));
                 }});
        };
        registrar(kDataThreadOrder, "dados", &SincronizarDados);
        registrar(kPictureThreadOrder, "imagem", &SincronizarImagens);
        {
            TfrmPrincipal p;
            SincronizarEnvio = false;
            p.show();
            QVERIFY(sendJsonApiExists());
            QVERIFY(ObterSendJsonApi().Iniciado());
            QCOMPARE(ObterSendJsonApi().Token(), t.token);
            t.sair(p);
            QVERIFY(!sendJsonApiExists());
            QVERIFY(!sessionExists());
        }
        QCOMPARE(eventos, (std::vector<std::string>{"iniciar imagem com upload", "iniciar dados com upload",
                                                    "parar dados flag baixa com upload",
                                                    "parar imagem flag baixa com upload"}));
        QVERIFY(!SincronizarEnvio);
    }

    // A job after login is made on the main thread when the window starts its threads, runs once
    // on a thread of its own, and the window's close raises its flag and waits for its end.
    void umTrabalhoDepoisDoLoginRodaUmaVezEParaComAJanela() {
        Terminal t;
        const std::thread::id principal = std::this_thread::get_id();
        std::atomic<int> feitos{0}, rodados{0};
        std::atomic<bool> emOutraThread{false}, terminou{false};
        registerJobAfterLogin(kDataThreadOrder, [&]() -> TrabalhoAposLogin {
            feitos += std::this_thread::get_id() == principal ? 1 : 100;
            return [&](const std::atomic<bool>* parar) {
                ++rodados;
                emOutraThread = std::this_thread::get_id() != principal;
                test::waitUntil([parar] { return parar->load(); }, std::chrono::seconds(30));
                terminou = parar->load();
            };
        });
        {
            TfrmPrincipal p;
            p.show();
            QTRY_COMPARE(rodados.load(), 1);
            QVERIFY(!terminou);
            t.sair(p);
            QVERIFY(terminou);
        }
        QCOMPARE(feitos.load(), 1);
        QCOMPARE(rodados.load(), 1);
        QVERIFY(emOutraThread);
    }

    void luzesSeguemOUpload() {
        Terminal t;
        TfrmPrincipal p;
        p.show();
        QVERIFY(sendJsonApiExists());

        // Queued entries reach the back office in order; the light ends green.
        enqueueEntry(kEntradaCaixa, platform::json::Object{{"id", 1}, {"status", "A"}});
        enqueueEntry(kEntradaLogFinanceiro, platform::json::Object{{"hash", "h"}});
        test::UploadStore& uploads = test::uploadStore(t.backoffice.server());
        QTRY_COMPARE_WITH_TIMEOUT(uploads.size(), std::size_t(2), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(p.lblUploadVendas->text().startsWith("Sincronizado..  "), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(corDoTexto(p.lblUploadVendas), QColor(0, 128, 0), 20000);
        QCOMPARE(uploads.entries()[0].kind, std::string("caixa"));
        QCOMPARE(uploads.entries()[1].kind, std::string("logFinanceiro"));
        QVERIFY(!p.imgUPVenda->isHidden());
        QVERIFY(p.AnimacaoUpVendas->isHidden());

        // A back office that refuses: red, with the failure text, and the entry stays queued.
        t.backoffice.failNext(500, R"({"msg":"fora"})", 1000, "/general/pdv/");
        enqueueEntry(kEntradaCaixa, platform::json::Object{{"id", 2}, {"status", "A"}});
        QTRY_COMPARE_WITH_TIMEOUT(p.lblUploadVendas->text(),
                                  QString("Falha ao enviar. Consulte o log (log_falha_upload.txt)"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(corDoTexto(p.lblUploadVendas), QColor(255, 0, 0), 20000);
        QVERIFY(!p.imgUPVenda->isHidden());
        QVERIFY(p.AnimacaoUpVendas->isHidden());
        QCOMPARE(valor("select count(*) from sincronizacao"), std::string("1"));

        // Back again: the queue drains.
        t.backoffice.clearFaults();
        QTRY_COMPARE_WITH_TIMEOUT(uploads.size(), std::size_t(3), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(corDoTexto(p.lblUploadVendas), QColor(0, 128, 0), 20000);
        t.sair(p);
        QVERIFY(!sendJsonApiExists());
    }

    void todasSaoAvisadasAntesDaPrimeiraParada() {
        Terminal t;
        // A synchronisation thread that is not stopped first: by the time the first stop runs it
        // has already been told to stop, so it starts nothing new while it waits for its turn.
        class Ociosa : public SyncThread {
          public:
            using SyncThread::SyncThread;
            bool avisada() const { return stopRequested(); }

          protected:
            void Passo() override {}
        } ociosa("T", "log_ociosa", {}, {});
        bool avisadaAntes = false;
        registerMainWindowThread(
            {kDataThreadOrder, [](TfrmPrincipal&) {}, [&] { avisadaAntes = ociosa.avisada(); }});
        TfrmPrincipal p;
        p.show();
        t.sair(p);
        QVERIFY(avisadaAntes);
    }

    void sairComOBackofficeQueNaoResponde() {
        registerDownloadThreads();
        Terminal t;
        // The bearer token is fetched first, so each thread's first request is its own.
        QVERIFY(!ObterToken().empty());
        enqueueEntry(kEntradaCaixa, platform::json::Object{{"id", 1}, {"status", "A"}});
        t.backoffice.delayNext(std::chrono::hours(1), 1000, "/general/pdv/");
        TfrmPrincipal p;
        p.show();
        for (const char* rota : {"/upload", "/download-image", "/download-refresh"}) {
            QTRY_VERIFY_WITH_TIMEOUT(!test::withPathContaining(t.backoffice.requests(), rota).empty(), 20000);
        }
        const std::size_t recebidos = t.backoffice.requests().size();

        // Should the window wait for the back office, the back office goes away after a while and
        // the test fails.
        std::atomic<bool> fechou{false};
        std::atomic<bool> socorro{false};
        std::thread vigia([&] {
            if (test::waitUntil([&] { return fechou.load(); }, std::chrono::seconds(30))) return;
            socorro = true;
            t.backoffice.stop();
        });
        t.sair(p);
        fechou = true;
        vigia.join();
        QVERIFY2(!socorro, "closing waited for the back office");
        QVERIFY(!sendJsonApiExists());
        QVERIFY(!sincdadosExists());
        QVERIFY(!sincImageExists());
        QCOMPARE(t.dialogs->texts(), std::vector<std::string>{"Sair do Sistema?"});
        // Nothing was sent once the operator chose to leave.
        QCOMPARE(t.backoffice.requests().size(), recebidos);
        QCOMPARE(valor("select count(*) from sincronizacao"), std::string("1"));
    }

    // With the back office away the download lights say why, as every other failure does, and the
    // window keeps to the screen however long the reason.
    void backofficeForaDoArDizPorque() {
        registerDownloadThreads();
        Terminal t;
        const std::string url = t.backoffice.baseUrl();
        t.backoffice.stop();
        TfrmPrincipal p;
        p.show();
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QTRY_VERIFY(p.windowState() & Qt::WindowMaximized);
        const int tela = p.screen()->availableGeometry().width();
        const QString semResposta = QString::fromStdString("o servidor não respondeu (" + url);
        QTRY_VERIFY_WITH_TIMEOUT(p.lblDownloadDados->text().startsWith("Falha Critica API: " + semResposta),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(p.lblDownloadImage->text().startsWith("Falha no Download: " + semResposta),
                                 20000);
        QCOMPARE(corDoTexto(p.lblDownloadDados), QColor(255, 0, 0));
        QVERIFY2(p.minimumSizeHint().width() <= tela,
                 qPrintable(QString::number(p.minimumSizeHint().width())));
        QVERIFY2(p.width() <= tela, qPrintable(QString::number(p.width())));
        t.sair(p);
    }

    void painelDeStatus() {
        QWidget janela;
        auto* rotulo = new QLabel(&janela);
        auto* animacao = new QLabel(&janela);
        auto* imagem = new QLabel(&janela);
        janela.show();
        SyncStatusPanel painel = threadStatusDisplay(rotulo, animacao, imagem);

        painel.mostrarMensagem("Enviando para Servidor...");
        QCOMPARE(rotulo->text(), QString("Enviando para Servidor..."));
        painel.mostrarStatus(SyncStatusBusy);
        QCOMPARE(corDoTexto(rotulo), QColor(0, 0, 255));
        QVERIFY(imagem->isHidden());
        QVERIFY(animacao->isHidden());  // no animation to start: stopped and hidden

        // With a picture that can play, the animation runs while processing.
        test::TempHome home;
        QImage quadro(4, 4, QImage::Format_RGB32);
        quadro.fill(Qt::blue);
        const QString arquivo = QString::fromStdString((home / "anim.png").string());
        QVERIFY(quadro.save(arquivo));
        auto* filme = new QMovie(arquivo, {}, animacao);
        QVERIFY(filme->isValid());
        animacao->setMovie(filme);
        painel.mostrarStatus(SyncStatusBusy);
        QVERIFY(!animacao->isHidden());
        QVERIFY(imagem->isHidden());

        painel.mostrarStatus(SyncStatusError);
        QCOMPARE(corDoTexto(rotulo), QColor(255, 0, 0));
        QVERIFY(animacao->isHidden());
        QVERIFY(!imagem->isHidden());
        QVERIFY(!imagem->pixmap().isNull());
        const QImage erro = imagem->pixmap().toImage();

        painel.mostrarStatus(SyncStatusNormal);
        QCOMPARE(corDoTexto(rotulo), QColor(0, 128, 0));
        QVERIFY(animacao->isHidden());
        QVERIFY(!imagem->isHidden());
        QVERIFY(imagem->pixmap().toImage() != erro);

        // A missing or destroyed control: nothing is touched.
        SyncStatusPanel incompleto = threadStatusDisplay(rotulo, nullptr, imagem);
        incompleto.mostrarMensagem("x");
        incompleto.mostrarStatus(SyncStatusError);
        QCOMPARE(rotulo->text(), QString("Enviando para Servidor..."));
        QCOMPARE(corDoTexto(rotulo), QColor(0, 128, 0));
        delete imagem;
        painel.mostrarMensagem("depois");
        painel.mostrarStatus(SyncStatusError);
        QCOMPARE(rotulo->text(), QString("Enviando para Servidor..."));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    SincronizacaoUiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "sincronizacao_ui_test.moc"
