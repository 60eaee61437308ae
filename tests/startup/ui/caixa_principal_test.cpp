// The register actions of the main window against the sample shop, the buttons that open the
// other areas' windows, and the application's wait cursor.
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QtTest>

#include <thread>

#include "../loja_importada.h"
#include "accounts/ui/frmValePresenteConsulta.h"
#include "app/ui/frmPrincipal.h"
#include "conditional/ui/view_condicional_filtrar.h"
#include "conditional/ui/view_devolucao_filtrar.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/base/screen_cursor.h"
#include "startup/base/sync_flags.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/wcursos.h"
#include "startup/ui/main/f_sql.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
using namespace pdv::startup;
using pdv::app::TfrmPrincipal;
using pdv::test::LojaImportada;

namespace {

Qt::CursorShape cursorDaTela() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::CustomCursor;  // CustomCursor here means "none set"
}

}  // namespace

class CaixaPrincipalTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        seams::screenCursor.fill({});
    }

    void acoesDoCaixaNaBarra() {
        test::TempHome home;
        TfrmPrincipal p;
        const std::pair<QToolButton*, QAction*> pares[] = {{p.btAbreCaixa, p.ac_abreCaixa},
                                                           {p.btSuprimento, p.ac_suprimento},
                                                           {p.btSangria, p.ac_sangria},
                                                           {p.btFechaCaixa, p.ac_fechaCaixa}};
        const char* legendas[] = {"Abre Caixa", "Suprimento", "Sangria", "Fecha Caixa"};
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(pares[i].first->defaultAction(), pares[i].second);
            QCOMPARE(pares[i].second->text(), QString(legendas[i]));
            QVERIFY(!pares[i].first->isHidden());
        }
    }

    // Tab goes along the button bar in the order it shows, and back again.
    void tabPercorreOsBotoesDaBarra() {
        test::TempHome home;
        TfrmPrincipal p;
        QStringList visitados;
        QWidget* w = p.SpeedButton5;
        for (int i = 0; i < 400 && visitados.size() < 8; ++i, w = w->nextInFocusChain()) {
            auto* b = qobject_cast<QToolButton*>(w);
            if (b && !b->isHidden() && (b->focusPolicy() & Qt::TabFocus)) visitados << b->text();
        }
        QCOMPARE(visitados, QStringList({"Vendas", "Inf.Vendas", "Condicional", "Devolução", "Consulta",
                                         "Vale Presente", "Abre Caixa", "Suprimento"}));
    }

    // The buttons of the conditional list, the return list, the gift-voucher history and the price
    // consultation open their windows modally; the pop-up menu holds the sale, conditional and
    // return entries before the printer options.
    void botoesAbremAsJanelasDasOutrasAreas() {
        LojaImportada loja;
        QVERIFY(loja.ok);
        TfrmPrincipal p;
        QCOMPARE(p.PopupMenu1->actions(),
                 (QList<QAction*>{p.ac_venda, p.ac_condicional, p.ac_devolucao, p.Action2, p.ac_sair}));
        struct Caso {
            QToolButton* botao;
            QAction* acao;
            const char* legenda;
            const QMetaObject& janela;
        };
        const Caso casos[] = {
            {p.SpeedButton3, p.ac_condicional, "Condicional",
             conditional::Tfrm_CondicionalFIltrar::staticMetaObject},
            {p.SpeedButton2, p.ac_devolucao, "Devolução", conditional::Tf_devolucaoFiltrar::staticMetaObject},
            {p.spConsultaPreco1, p.acValePresente, "Vale Presente",
             accounts::TfrmValePresenteConsulta::staticMetaObject},
            {p.spConsultaPreco, p.acConsultaPreco, "Consulta ", sale::TfrmConsultaPreco::staticMetaObject}};
        for (const Caso& c : casos) {
            QCOMPARE(c.botao->defaultAction(), c.acao);
            QCOMPARE(c.acao->text(), QString::fromUtf8(c.legenda));
            QVERIFY(!c.botao->isHidden());
            QString aberta;
            test::onNextModal<QDialog>([&aberta](QDialog& janela) {
                aberta = janela.metaObject()->className();
                janela.reject();
            });
            c.botao->click();
            QCOMPARE(aberta, QString(c.janela.className()));
        }
        QVERIFY(loja.dialogs->texts().empty());
    }

    void consoleSqlPorCtrlShiftF12ETambemCtrlAltF12() {
        // Linux keymaps take Ctrl+Alt+F<n> to switch consoles before the program sees it.
        test::TempHome home;
        test::ScopedDialogs dialogs;
        DataModuleCreate();
        createSession();
        {
            TfrmPrincipal p;
            p.show();
            for (Qt::KeyboardModifiers teclas :
                 {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier}) {
                p.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&p));
                bool aberto = false;
                test::onNextModal<Tf_sql>([&aberto](Tf_sql& console) {
                    aberto = true;
                    console.reject();
                });
                QTest::keyClick(&p, Qt::Key_F12, teclas);
                QVERIFY2(aberto, qPrintable(QKeySequence(teclas | Qt::Key_F12).toString()));
            }
        }
        releaseSession();
        Tdm::destroy();
    }

    void operadorAbreOCaixaPelaJanelaPrincipal() {
        LojaImportada loja;
        QVERIFY(loja.ok);
        TfrmPrincipal p;
        SincronizarEnvio = false;

        // No register yet: supply, withdrawal and closing say so.
        p.ac_sangria->trigger();
        p.ac_fechaCaixa->trigger();
        QCOMPARE(loja.dialogs->texts(),
                 (std::vector<std::string>{"Não possui caixa Aberto !!!!",
                                           "Este Checkout não possui caixa em aberto"}));

        loja.dialogs->clear();
        loja.dialogs->type(std::string("150,75"));
        p.ac_abreCaixa->trigger();
        QCOMPARE(loja.dialogs->texts(), std::vector<std::string>{"Informe Saldo Abertura"});
        QVERIFY(SincronizarEnvio);
        const std::string entrada =
            LojaImportada::valor("select json from sincronizacao order by id desc limit 1");
        QVERIFY(entrada.rfind("{\"caixa\":{\"hibrido_id\":", 0) == 0);
        QVERIFY(entrada.find("\"saldo_abertura\":150.75") != std::string::npos);
        QCOMPARE(LojaImportada::valor("select count(*) from financeiro_caixa where trim(status) <> 'F'"),
                 std::string("1"));

        // A second opening is refused; the register is not yet known to the back office.
        loja.dialogs->clear();
        p.ac_abreCaixa->trigger();
        p.ac_suprimento->trigger();
        p.ac_fechaCaixa->trigger();
        QCOMPARE(loja.dialogs->texts(),
                 (std::vector<std::string>{"Ja Existe um caixa aberto em andamento",
                                           "Caixa Não sincronizado com servidor tente mais tarde...",
                                           "Fechamento de Caixa não disponível nesta versão"}));

        // Another operator at this terminal is stopped by the open register.
        QVERIFY(loja.entrar("gerente@loja.exemplo", "4321"));
        loja.dialogs->clear();
        p.ac_abreCaixa->trigger();
        p.ac_sangria->trigger();
        QCOMPARE(loja.dialogs->texts(),
                 std::vector<std::string>(2, "Ja Existe um Caixa aberto para usuario:operador@loja.exemplo"));
        QCOMPARE(LojaImportada::valor("select count(*) from financeiro_caixa"), std::string("1"));

        // A counter terminal opens no register.
        LojaImportada::executar("update quv_pdv set active_checkout = 'false'");
        loja.dialogs->clear();
        p.ac_abreCaixa->trigger();
        QCOMPARE(loja.dialogs->texts(),
                 std::vector<std::string>{"Não é permitido Abrir caixa neste terminal"});
    }

    // The hourglass goes over a cursor another part of the program set, and the arrow takes
    // only the hourglass away: that cursor stays, and goes when its owner takes it off.
    void ampulhetaENormal() {
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        TWaitCursor::Ampulheta();
        QCOMPARE(cursorDaTela(), Qt::WaitCursor);
        QCOMPARE(TWaitCursor::CursorAtual(), int16_t(-11));
        TWaitCursor::Normal();
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        QCOMPARE(TWaitCursor::CursorAtual(), int16_t(0));
        TWaitCursor::Normal();
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Another part pushes its cursor after the hourglass: the hourglass is changed and taken off
    // under it, that cursor stays on top, and when its owner takes it off nothing of ours is left.
    // One taken off by someone else is not looked for in the others' place.
    void ampulhetaSobOCursorDeOutraParte() {
        TWaitCursor::Ampulheta();
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        TWaitCursor::DefinirCursor(-21);
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        QCOMPARE(TWaitCursor::CursorAtual(), int16_t(-21));
        TWaitCursor::Normal();
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        QCOMPARE(TWaitCursor::CursorAtual(), int16_t(0));
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());

        // Two others' cursors over the hourglass, one of them the same shape: each keeps its place.
        QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
        TWaitCursor::Ampulheta();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        TWaitCursor::Normal();
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(cursorDaTela(), Qt::WaitCursor);
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(cursorDaTela(), Qt::IBeamCursor);

        // The hourglass taken off by someone else: the arrow leaves the other cursor alone.
        TWaitCursor::Ampulheta();
        QGuiApplication::restoreOverrideCursor();
        TWaitCursor::Normal();
        QCOMPARE(cursorDaTela(), Qt::IBeamCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void instanciaDevolveOCursorAnterior() {
        TWaitCursor::DefinirCursor(-3);
        {
            TWaitCursor w;
            QCOMPARE(w.CursorAnterior, int16_t(-3));
            TWaitCursor::Ampulheta();
            QCOMPARE(cursorDaTela(), Qt::WaitCursor);
        }
        QCOMPARE(cursorDaTela(), Qt::CrossCursor);
        {
            TWaitCursor::Normal();
            TWaitCursor w;
            TWaitCursor::Ampulheta();
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void logicaMostraAAmpulhetaPelaCostura() {
        seams::screenCursor.fill(&TWaitCursor::DefinirCursor);
        {
            BusyCursor espera;
            QCOMPARE(cursorDaTela(), Qt::WaitCursor);
            {
                // A call inside another's wait: its end leaves the hourglass to the outer one.
                BusyCursor chamada;
            }
            QCOMPARE(cursorDaTela(), Qt::WaitCursor);
        }
        QVERIFY(!QGuiApplication::overrideCursor());

        // A worker thread's wait, and its end, leave the operator's cursor alone: shown or not.
        TWaitCursor::DefinirCursor(-21);
        std::thread([] {
            BusyCursor fundo;
            setScreenCursor(kCursorHourglass);
        }).join();
        // The thread has ended: anything it queued for this one is waiting, and runs now.
        QCoreApplication::processEvents();
        QCOMPARE(cursorDaTela(), Qt::PointingHandCursor);
        {
            BusyCursor espera;
            std::thread([] { BusyCursor fundo; }).join();
            QCoreApplication::processEvents();
            QCOMPARE(cursorDaTela(), Qt::WaitCursor);
        }
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CaixaPrincipalTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "caixa_principal_test.moc"
