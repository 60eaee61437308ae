// The terminal at work: after the login the main window starts the three synchronisation
// threads; a change made at the back office reaches the local tables, a product picture reaches
// imagem/, and queued entries reach the back office in order. Real threads, real intervals.
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>

#include "app/ui/frmPrincipal.h"
#include "app/ui/sincronizacao_downloads_ui.h"
#include "app/ui/sincronizacao_ui.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/loja_importada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/upload_routes.h"

using namespace pdv;
using namespace pdv::startup;
using namespace pdv::app;
namespace json = pdv::platform::json;

// Drives the whole terminal through one test; the registered threads run for real, so each wait
// below allows up to 20 seconds.
class PontaAPontaTest : public QObject {
    Q_OBJECT

  private slots:
    void mudancasDescemEFilaSobeEmOrdem() {
        test::LojaImportada loja;
        QVERIFY(loja.ok);
        Sessao().UsuarioEmail = "operador@loja.exemplo";
        Sessao().UsuarioSenha = "1234";

        json::Array mudancas;
        json::Object& produto = mudancas.addObject();
        produto.put("id", 1);
        produto.put("descricao", "ARROZ BRANCO TIPO 1 5KG AURORA - NOVA EMBALAGEM");
        // The changed product row is held at the back office, so only the data thread's download
        // can bring the new description into the local produtos table.
        test::downloadState(loja.backoffice).holdRows("produtos", std::move(mudancas));

        // Three cash entries are queued before any thread runs, numbered 1 to 3 by hibrido_id so
        // the upload order can be checked against the queue order.
        for (int i = 1; i <= 3; ++i) {
            json::Object caixa;
            caixa.put("hibrido_id", i);
            caixa.put("operador_id", 1);
            caixa.put("status", "A");
            enqueueEntry(kEntradaCaixa, caixa);
        }

        // Registration comes before the window is shown, since showing it is what starts the
        // registered threads.
        registerUploadThread();
        registerDownloadThreads();
        {
            // Scoped so the window is closed and destroyed before the session check and the
            // unregistering below.
            TfrmPrincipal principal;
            principal.show();

            QTRY_COMPARE_WITH_TIMEOUT(
                test::LojaImportada::valor("select descricao from produtos where id = 1"),
                std::string("ARROZ BRANCO TIPO 1 5KG AURORA - NOVA EMBALAGEM"), 20000);
            const auto foto = platform::paths::applicationFolder() / "imagem" / "1" / "arroz-aurora-5kg.png";
            QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(foto), 20000);
            auto& recebidas = test::uploadStore(loja.backoffice.server());
            QTRY_COMPARE_WITH_TIMEOUT(recebidas.size(), std::size_t(3), 20000);
            // Entry i must be the one queued with hibrido_id i + 1, so the first one received
            // carries 1.
            const auto entradas = recebidas.entries();
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(entradas[static_cast<std::size_t>(i)].kind, std::string("caixa"));
                QVERIFY(json::parseObject(entradas[static_cast<std::size_t>(i)].body)
                            .obj("caixa")
                            .integer("hibrido_id") == i + 1);
            }
            // The local queue reaches zero rows only after the sent entries have been removed from
            // it.
            QTRY_COMPARE_WITH_TIMEOUT(test::LojaImportada::valor("select count(*) from sincronizacao"),
                                      std::string("0"), 10000);

            // Answers Yes to the exit confirmation in advance, so close goes ahead and ends the
            // session.
            loja.dialogs->answer(true);
            principal.close();
        }
        QVERIFY(!sessionExists());
        for (int ordem : {kUploadThreadOrder, kPictureThreadOrder, kDataThreadOrder})
            unregisterMainWindowThread(ordem);
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    // Closing the main window must not end the application before the test returns.
    app.setQuitOnLastWindowClosed(false);
    PontaAPontaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ponta_a_ponta_test.moc"
