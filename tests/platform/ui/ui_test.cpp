// Windows-side pieces of the platform and the shared routines, under the offscreen platform.
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <source_location>
#include <thread>

#include "platform/ui/qt_dialogs.h"
#include "platform/ui/translations.h"
#include "startup/base/rotinas.h"
#include "startup/ui/base/rotinas_ui.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"

using namespace pdv;
namespace dialogs = pdv::platform::dialogs;

namespace {

// Clicks the button with that text on the next message box that opens.
void clickOnNextBox(const QString& buttonText, std::source_location where = std::source_location::current()) {
    test::onNextModal<QMessageBox>(
        [buttonText](QMessageBox& box) {
            for (QAbstractButton* b : box.buttons()) {
                if (b->text() == buttonText) {
                    b->click();
                    return;
                }
            }
            box.done(0);  // ends the box so the test goes on to fail
            QFAIL(qPrintable("no button " + buttonText + " on the box"));
        },
        std::chrono::seconds(20), where);
}

class Thrower : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("falhou no evento");
        if (e->type() == QEvent::User + 1) throw dialogs::SilentAbort();
        return QObject::event(e);
    }
};

// The width of the next box of class W, read while it is open; the box is then closed.
template <class W>
void larguraDaProximaCaixa(int& largura) {
    test::onNextModal<W>([&largura](W& caixa) {
        largura = caixa.width();
        caixa.done(0);
    });
}

}  // namespace

class UiTest : public QObject {
    Q_OBJECT

  private slots:
    void guardSwallowsSilentAbortAndShowsOthers() {
        test::ScopedDialogs d;
        QVERIFY(platform::ui::guard([] {}));
        QVERIFY(!platform::ui::guard([] { startup::MsgErro("Valor invalido", "Erro", 400); }));
        QVERIFY(!platform::ui::guard([] { throw std::runtime_error("sem conexão"); }));
        auto calls = d->calls();
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].text, std::string("Valor invalido"));
        QVERIFY(calls[0].icon == dialogs::Icon::Error);
        QCOMPARE(calls[1].title, std::string("Exception std::runtime_error gerado"));
        QCOMPARE(calls[1].text, std::string("sem conexão"));
    }

    void applicationCatchesWhatReachesTheEventLoop() {
        test::ScopedDialogs d;
        Thrower t;
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 1)));
        QCoreApplication::processEvents();
        QCOMPARE(d->texts(), std::vector<std::string>{"falhou no evento"});
    }

    void questionBoxAnswersYesAndNo() {
        platform::ui::QtDialogService s;
        clickOnNextBox("Sim");
        QVERIFY(s.question(dialogs::Icon::Confirmation, "Varnel Sistemas ", "Sair do Sistema?", true));
        clickOnNextBox("Não");
        QVERIFY(!s.question(dialogs::Icon::Confirmation, "Varnel Sistemas ", "Sair do Sistema?", true));
    }

    void boxFromWorkerThreadIsShownByTheMainThread() {
        platform::ui::QtDialogService s;
        std::atomic<bool> answer{false};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            answer = s.question(dialogs::Icon::Confirmation, "t", "Continuar?", false);
            done = true;
        });
        clickOnNextBox("Sim");
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
        worker.join();
        QVERIFY(answer.load());
    }

    void modalFormIsCentredWithoutMinMaxAndReleased() {
        test::TempHome home;
        QWidget principal;
        principal.setGeometry(100, 100, 800, 600);
        principal.show();
        startup::DefinirFormPrincipal(&principal);
        QCOMPARE(startup::FormPrincipal(), &principal);

        QPointer<QDialog> aberta;
        QPoint centro;
        Qt::WindowFlags flags;
        startup::AbrirFormModal([&] {
            auto* d = new QDialog();
            d->resize(200, 100);
            aberta = d;
            QTimer::singleShot(0, d, [&, d] {
                centro = d->geometry().center();
                flags = d->windowFlags();
                d->accept();
            });
            return d;
        });
        QVERIFY(aberta.isNull());
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY((centro - principal.frameGeometry().center()).manhattanLength() <= 2);

        home.write("conf.ini", "[Form]\nfrmprincipal=false\n");
        QWidget outra;
        startup::DefinirFormPrincipal(&outra);
        QCOMPARE(startup::FormPrincipal(), &principal);
    }

    void caixaCabeOTitulo_data() {
        QTest::addColumn<int>("tipo");  // 0 message, 1 question, 2 input
        QTest::addColumn<QString>("titulo");
        const QString longo = "Exception std::runtime_error gerado";
        QTest::newRow("message") << 0 << longo;
        QTest::newRow("question") << 1 << longo;
        QTest::newRow("input") << 2 << longo;
        QTest::newRow("title wider than the screen") << 0 << QString(300, 'W');
    }

    void caixaCabeOTitulo() {
        QFETCH(int, tipo);
        QFETCH(QString, titulo);
        platform::ui::QtDialogService s;
        int largura = 0;
        const std::string t = titulo.toStdString();
        switch (tipo) {
            case 0:
                larguraDaProximaCaixa<QMessageBox>(largura);
                s.message(dialogs::Icon::Error, t, "x");
                break;
            case 1:
                larguraDaProximaCaixa<QMessageBox>(largura);
                s.question(dialogs::Icon::Confirmation, t, "x?", true);
                break;
            default:
                larguraDaProximaCaixa<QInputDialog>(largura);
                s.input(t, "x", "", false);
        }
        // A title bar shows the title, usually in bold, beside the window's icon and its close,
        // maximise and minimise buttons.
        QFont negrito = QApplication::font();
        negrito.setBold(true);
        const QFontMetrics fm(negrito);
        const int tela = QApplication::primaryScreen()->availableGeometry().width();
        QVERIFY2(largura >= std::min(fm.horizontalAdvance(titulo) + 6 * fm.height(), tela),
                 qPrintable(QString::number(largura)));
        QVERIFY(largura <= tela);
    }

    void traducoesDoQt() {
        // Without the files the program goes on in English.
        test::TempFolder vazia;
        QVERIFY(!platform::ui::installQtTranslations(QString::fromStdString(vazia.path().string())));
        QDialogButtonBox antes(QDialogButtonBox::Cancel);
        QCOMPARE(antes.button(QDialogButtonBox::Cancel)->text(), QString("Cancel"));

        QVERIFY(platform::ui::installQtTranslations());
        QDialogButtonBox depois(QDialogButtonBox::Cancel);
        QCOMPARE(depois.button(QDialogButtonBox::Cancel)->text(), QString("Cancelar"));
    }

    void centralizarControle() {
        QWidget container;
        container.resize(301, 200);
        QLabel label(&container);
        label.resize(100, 20);
        startup::CentralizarControle(&container, &label);
        QCOMPARE(label.pos(), QPoint(301 / 2 - 50, 10));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    UiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ui_test.moc"
