// Windows-side pieces of the platform and the shared routines, under the offscreen platform.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <source_location>
#include <thread>

#include "platform/ui/enter_key.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/translations.h"
#include "platform/ui/window_action.h"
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
    // The script must be queued before the call that opens the box, because that call blocks until
    // the box is answered. The caller's source location is passed on so a timeout is reported
    // where the helper was called.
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

// Throws out of event handling: a User event raises an ordinary exception and User+1 raises a
// SilentAbort, so a test can see how the application's event loop treats each one.
class Thrower : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("falhou no evento");
        if (e->type() == QEvent::User + 1) throw dialogs::SilentAbort();
        return QObject::event(e);
    }
};

// A small window with one control of each kind Enter meets, in focus order.
struct Formulario {
    // Every control is a child of janela, so destroying janela deletes them all. janela is
    // declared first so it already exists when the member initialisers below use it.
    QWidget janela;
    QLineEdit* nome = new QLineEdit(&janela);
    QComboBox* tipo = new QComboBox(&janela);
    QSpinBox* quantidade = new QSpinBox(&janela);
    QLineEdit* desabilitado = new QLineEdit(&janela);
    QLineEdit* oculto = new QLineEdit(&janela);
    QCheckBox* ativo = new QCheckBox("Ativo", &janela);
    QPushButton* gravar = new QPushButton("Gravar", &janela);
    QToolButton* limpar = new QToolButton(&janela);
    QPlainTextEdit* obs = new QPlainTextEdit(&janela);
    QLineEdit* codigo = new QLineEdit(&janela);  // with a handler of its own
    QWidget* painel = new QWidget(&janela);      // a panel that handles Enter itself
    // busca sits inside painel, so Enter pressed in busca meets the panel's own Enter handling.
    QLineEdit* busca = new QLineEdit(painel);
    QTableWidget* grade = new QTableWidget(1, 1, &janela);
    // These count the clicks on gravar, the clicks on limpar and codigo's returnPressed signals.
    int gravados = 0, limpos = 0, codigos = 0;

    Formulario() {
        auto* layout = new QVBoxLayout(&janela);
        // Controls are created and laid out in the same order, and that creation order is the
        // focus chain Enter follows. desabilitado and oculto sit between quantidade and ativo, so
        // Enter from quantidade has to skip both.
        for (QWidget* w : std::initializer_list<QWidget*>{nome, tipo, quantidade, desabilitado, oculto, ativo,
                                                          gravar, limpar, obs, codigo, painel, grade})
            layout->addWidget(w);
        (new QVBoxLayout(painel))->addWidget(busca);
        // Only the controls a test starts from or expects to land on get names, since controle()
        // finds them by objectName and the expected focus is compared by name.
        const char* nomes[] = {"nome",   "tipo", "quantidade", "ativo", "gravar",
                               "limpar", "obs",  "codigo",     "busca"};
        QWidget* controles[] = {nome, tipo, quantidade, ativo, gravar, limpar, obs, codigo, busca};
        for (std::size_t i = 0; i < std::size(nomes); ++i)
            controles[i]->setObjectName(nomes[i]);
        tipo->addItems({"A", "B"});
        desabilitado->setEnabled(false);
        limpar->setText("Limpar");
        grade->setItem(0, 0, new QTableWidgetItem("1"));
        QObject::connect(gravar, &QPushButton::clicked, [this] { ++gravados; });
        QObject::connect(limpar, &QToolButton::clicked, [this] { ++limpos; });
        QObject::connect(codigo, &QLineEdit::returnPressed, [this] { ++codigos; });
        // This is what the "panel that keeps Enter" row relies on: Enter in busca leaves the focus
        // there.
        platform::ui::keepEnterKey(painel);
        janela.show();
        // oculto is hidden after the window is shown, so it stays in the focus chain while not
        // visible.
        oculto->hide();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
    }
    QWidget* controle(const QString& nome) { return janela.findChild<QWidget*>(nome); }
};

// The width of the next box of class W, read while it is open; the box is then closed.
template <class W>
void larguraDaProximaCaixa(int& largura) {
    // The width is read while the box is open; done(0) then closes it so the call that opened it
    // can return.
    test::onNextModal<W>([&largura](W& caixa) {
        largura = caixa.width();
        caixa.done(0);
    });
}

}  // namespace

class UiTest : public QObject {
    Q_OBJECT

  private slots:
    // guard returns true when the callable finishes and false when it throws. MsgErro shows its
    // own box yet only two boxes are recorded, so guard adds none for what MsgErro throws. A
    // std::runtime_error gets a box whose title names the exception type and whose text is its
    // message.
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

    // Both events are posted first and then handled in a single processEvents call. The
    // application catches what the handlers throw, and only the runtime_error's message is
    // expected among the box texts.
    void applicationCatchesWhatReachesTheEventLoop() {
        test::ScopedDialogs d;
        Thrower t;
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 1)));
        QCoreApplication::processEvents();
        QCOMPARE(d->texts(), std::vector<std::string>{"falhou no evento"});
    }

    // The box is answered by button text, so this also checks that the buttons read Sim and Não.
    void questionBoxAnswersYesAndNo() {
        platform::ui::QtDialogService s;
        clickOnNextBox("Sim");
        QVERIFY(s.question(dialogs::Icon::Confirmation, "Varnel Sistemas ", "Sair do Sistema?", true));
        clickOnNextBox("Não");
        QVERIFY(!s.question(dialogs::Icon::Confirmation, "Varnel Sistemas ", "Sair do Sistema?", true));
    }

    // The worker's question blocks until the main thread has shown and answered the box.
    // QTRY_VERIFY keeps the main event loop running so the box can open and be clicked. The flags
    // are atomic because the worker writes them while the main thread reads them.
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

    // A window's action runs on its key pressed in any field of the window, and is found by its
    // name; one made without a key has none.
    void windowActionRunsOnItsKeyFromAnyField() {
        QDialog janela;
        auto* campo = new QLineEdit(&janela);
        new QVBoxLayout(&janela);
        janela.layout()->addWidget(campo);
        int vezes = 0;
        QAction* gravar =
            platform::ui::windowAction(&janela, "ac_gravar", "Gravar", Qt::Key_F6, [&] { ++vezes; });
        // Made with no key and no callable, the action still joins the window's actions but has no
        // shortcut.
        QAction* semTecla = platform::ui::windowAction(&janela, "ac_outra", "Outra");
        janela.show();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_F6);
        QCOMPARE(vezes, 1);
        // The action is reachable by its object name as a child of the window.
        QCOMPARE(janela.findChild<QAction*>("ac_gravar"), gravar);
        QCOMPARE(gravar->text(), QString("Gravar"));
        QVERIFY(semTecla->shortcut().isEmpty());
        QVERIFY(janela.actions().contains(semTecla));
    }

    // A window closed by its key hands the keyboard back to the window that opened it, the field
    // that had the focus there included: the next keys go on there with no click. Windows opened
    // without a parent, two deep (as the program's windows open one another and their boxes).
    void closingWindowGivesTheKeysBackToItsOpener() {
        QDialog principal;
        auto* campo = new QLineEdit(&principal);
        auto* outro = new QLineEdit(&principal);
        auto* l = new QVBoxLayout(&principal);
        l->addWidget(campo);
        l->addWidget(outro);
        QPointer<QLineEdit> campoDaSegunda;
        // F2 opens a window that is no child of the one it came from; F2 there opens one more.
        const std::function<void(QWidget&, int)> abrirCom = [&](QWidget& janela, int nivel) {
            auto* f2 = new QAction(&janela);
            f2->setShortcut(Qt::Key_F2);
            janela.addAction(f2);
            // The F2 slot runs exec on a dialog on the stack, so it stays blocked inside the slot
            // until that window closes. Only level 0 gives its child an F2 of its own, so the
            // third window opens no further window.
            QObject::connect(f2, &QAction::triggered, &janela, [&, nivel] {
                QDialog filha;
                auto* e = new QLineEdit(&filha);
                (new QVBoxLayout(&filha))->addWidget(e);
                if (nivel == 0) {
                    // QPointer clears itself once the second window's dialog is destroyed.
                    campoDaSegunda = e;
                    abrirCom(filha, 1);
                }
                filha.exec();
            });
        };
        abrirCom(principal, 0);
        test::ativar(principal);
        outro->setFocus();
        QTest::keyClicks(outro, "ab");

        // Waits until some widget has the focus and types there, so the keys go wherever the
        // application put the focus rather than to a chosen widget.
        const auto teclas = [](const QString& texto) {
            QTRY_VERIFY(QApplication::focusWidget());
            QTest::keyClicks(QApplication::focusWidget(), texto);
        };
        // A window is ready for the keys once the focus is inside it: its activation comes from the
        // platform after it is shown.
        const auto focoDentro = [] {
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* foco = QApplication::focusWidget();
            return modal && foco && modal->isAncestorOf(foco);
        };
        // These scripts must be queued before F2 is pressed, because F2 blocks in exec. They are
        // nested like the windows: the second window's script queues the third window's script
        // before pressing F2 there.
        test::whenReady(
            focoDentro,
            [&] {
                teclas("x");
                test::whenReady(
                    [&] {
                        // The third window is told apart from the second because its line edit is
                        // not campoDaSegunda.
                        return focoDentro() &&
                               QApplication::activeModalWidget()->findChild<QLineEdit*>() != campoDaSegunda;
                    },
                    [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
                    "the third window");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                // Back in the second window, which the third one's opener was.
                QTRY_COMPARE(QApplication::focusWidget(), campoDaSegunda.data());
                // The "x" typed before the third window opened and the "y" typed after it closed
                // must land in the same field.
                teclas("y");
                QCOMPARE(campoDaSegunda->text(), QString("xy"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            },
            "the second window");
        // This returns only after both scripted windows have closed.
        QTest::keyClick(outro, Qt::Key_F2);
        QTRY_COMPARE(QApplication::activeWindow(), &principal);
        // The focus goes back to outro, the field that had it, not to the first field campo.
        QTRY_COMPARE(QApplication::focusWidget(), outro);
        teclas("c");
        QCOMPARE(outro->text(), QString("abc"));
        QVERIFY(campo->text().isEmpty());
    }

    void modalFormIsCentredWithoutMinMaxAndReleased() {
        test::TempHome home;
        QWidget principal;
        principal.setGeometry(100, 100, 800, 600);
        principal.show();
        // Registers principal as the main form, which AbrirFormModal then centres against.
        startup::DefinirFormPrincipal(&principal);
        QCOMPARE(startup::FormPrincipal(), &principal);

        QPointer<QDialog> aberta;
        QPoint centro;
        Qt::WindowFlags flags;
        startup::AbrirFormModal([&] {
            auto* d = new QDialog();
            d->resize(200, 100);
            aberta = d;
            // The zero-delay timer fires inside the modal loop, once the dialog has been shown and
            // placed, so the geometry and flags are read as shown; accept then ends the loop.
            QTimer::singleShot(0, d, [&, d] {
                centro = d->geometry().center();
                flags = d->windowFlags();
                d->accept();
            });
            return d;
        });
        // A null pointer means AbrirFormModal deleted the dialog once it closed.
        QVERIFY(aberta.isNull());
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The dialog is centred on the main form's frame, which sits around (500, 400) for a frame
        // at 100,100 of size 800x600, within two pixels of rounding.
        QVERIFY((centro - principal.frameGeometry().center()).manhattanLength() <= 2);

        // With frmprincipal=false in conf.ini, a later DefinirFormPrincipal leaves the registered
        // main form unchanged.
        home.write("conf.ini", "[Form]\nfrmprincipal=false\n");
        QWidget outra;
        startup::DefinirFormPrincipal(&outra);
        QCOMPARE(startup::FormPrincipal(), &principal);
    }

    // Each row gives the starting control, the key and its modifiers, the expected focus, and the
    // expected counts of gravar clicks, limpar clicks and codigo returns.
    void enterNoFormulario_data() {
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificadores");
        QTest::addColumn<QString>("foco");  // where the focus is afterwards
        QTest::addColumn<int>("gravados");
        QTest::addColumn<int>("limpos");
        QTest::addColumn<int>("codigos");
        const int sem = Qt::NoModifier;
        QTest::newRow("edit to combo") << "nome" << int(Qt::Key_Return) << sem << "tipo" << 0 << 0 << 0;
        QTest::newRow("keypad Enter")
            << "nome" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "tipo" << 0 << 0 << 0;
        QTest::newRow("combo to spin box")
            << "tipo" << int(Qt::Key_Return) << sem << "quantidade" << 0 << 0 << 0;
        // From quantidade, Enter passes the disabled edit and the hidden edit and lands on ativo.
        QTest::newRow("past disabled and hidden fields")
            << "quantidade" << int(Qt::Key_Return) << sem << "ativo" << 0 << 0 << 0;
        QTest::newRow("check box to button")
            << "ativo" << int(Qt::Key_Return) << sem << "gravar" << 0 << 0 << 0;
        // On a push button Enter clicks it, and the focus stays on it.
        QTest::newRow("push button pressed")
            << "gravar" << int(Qt::Key_Return) << sem << "gravar" << 1 << 0 << 0;
        QTest::newRow("tool button pressed")
            << "limpar" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "limpar" << 0 << 1 << 0;
        // In a multi-line edit Enter inserts a newline instead of moving on.
        QTest::newRow("multi-line edit keeps it")
            << "obs" << int(Qt::Key_Return) << sem << "obs" << 0 << 0 << 0;
        // codigo's own returnPressed handler runs, and the focus stays on codigo.
        QTest::newRow("edit with its own handler")
            << "codigo" << int(Qt::Key_Return) << sem << "codigo" << 0 << 0 << 1;
        QTest::newRow("panel that keeps Enter")
            << "busca" << int(Qt::Key_Return) << sem << "busca" << 0 << 0 << 0;
        // Only plain Enter and keypad Enter are handled; with Shift or Ctrl, no control moves the
        // focus or clicks.
        QTest::newRow("Shift+Enter is not Enter")
            << "nome" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "nome" << 0 << 0 << 0;
        QTest::newRow("Ctrl+Enter on a button")
            << "gravar" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "gravar" << 0 << 0 << 0;
    }

    // Besides the focus and the counters, every row checks that no Enter toggled the check box and
    // that only obs received a newline.
    void enterNoFormulario() {
        QFETCH(QString, inicio);
        QFETCH(int, tecla);
        QFETCH(int, modificadores);
        QFETCH(QString, foco);
        QFETCH(int, gravados);
        QFETCH(int, limpos);
        QFETCH(int, codigos);
        Formulario f;
        QWidget* de = f.controle(inicio);
        de->setFocus();
        // QTRY waits until the focus has settled after the window's activation.
        QTRY_COMPARE(QApplication::focusWidget(), de);
        QTest::keyClick(de, Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), foco);
        QCOMPARE(f.gravados, gravados);
        QCOMPARE(f.limpos, limpos);
        QCOMPARE(f.codigos, codigos);
        QVERIFY(!f.ativo->isChecked());
        QCOMPARE(f.obs->toPlainText(), QString(inicio == "obs" ? "\n" : ""));
    }

    void enterSegurado() {
        Formulario f;
        f.gravar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), f.gravar);
        for (bool repeticao : {false, true, true}) {
            // The second and third presses are flagged as autorepeat, as a held key sends them,
            // and only the first may click.
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", repeticao);
            QApplication::sendEvent(f.gravar, &e);
        }
        QCOMPARE(f.gravados, 1);  // held down, the key presses the button once
    }

    void enterNaEdicaoDaGrade() {
        Formulario f;
        f.grade->setFocus();
        f.grade->setCurrentCell(0, 0);
        f.grade->editItem(f.grade->item(0, 0));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && f.grade->isAncestorOf(editor));
        // Ctrl+A selects the cell's old text, so typing 7 replaces it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "7");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(f.grade->item(0, 0)->text(), QString("7"));  // the cell editor still commits
        // After committing, the focus is back on the grid itself rather than on the editor.
        QTRY_COMPARE(QApplication::focusWidget(), f.grade);
    }

    // Enter on a field that is not the last moves to the next field and leaves the dialog open; on
    // the last field it presses the default OK.
    void enterNaJanelaComBotaoPadrao() {
        QDialog d;
        auto* primeiro = new QLineEdit(&d);
        auto* ultimo = new QLineEdit(&d);
        auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        auto* layout = new QVBoxLayout(&d);
        layout->addWidget(primeiro);
        layout->addWidget(ultimo);
        layout->addWidget(botoes);
        QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        botoes->button(QDialogButtonBox::Ok)->setDefault(true);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        primeiro->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), primeiro);

        QTest::keyClick(primeiro, Qt::Key_Return);
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget(), ultimo);
        // On the last field the dialog's default button is pressed, as before.
        QTest::keyClick(ultimo, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        // Enter on a focused button presses that one, not the default.
        d.show();
        // The dialog is shown again to test a second path; exposure is enough because Cancel gets
        // the focus directly.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QPushButton* cancelar = botoes->button(QDialogButtonBox::Cancel);
        cancelar->setFocus();
        QTest::keyClick(cancelar, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void caixaCabeOTitulo_data() {
        QTest::addColumn<int>("tipo");  // 0 message, 1 question, 2 input
        QTest::addColumn<QString>("titulo");
        const QString longo = "Exception std::runtime_error gerado";
        QTest::newRow("message") << 0 << longo;
        QTest::newRow("question") << 1 << longo;
        QTest::newRow("input") << 2 << longo;
        // A 300-character title is wider than any screen, so the screen width becomes the bound.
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

        // Called with no folder, it loads from its default location, and the translations must be
        // found there.
        QVERIFY(platform::ui::installQtTranslations());
        QDialogButtonBox depois(QDialogButtonBox::Cancel);
        QCOMPARE(depois.button(QDialogButtonBox::Cancel)->text(), QString("Cancelar"));
    }

    // The same button is grabbed with and without the focus. The images differ, so the focus draws
    // a frame. The second button with the focus matches the first's focused image exactly, so
    // nothing but the focus changes the drawing.
    void botaoComFocoEmoldurado() {
        QWidget janela;
        auto* layout = new QHBoxLayout(&janela);
        QToolButton* botoes[2];
        for (auto*& b : botoes) {
            b = new QToolButton(&janela);
            b->setText("Sair");
            b->setFocusPolicy(Qt::StrongFocus);
            b->setMinimumSize(110, 90);
            layout->addWidget(b);
        }
        janela.show();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
        botoes[0]->setFocus();
        QTRY_VERIFY(botoes[0]->hasFocus());
        const QImage comFoco = botoes[0]->grab().toImage();
        botoes[1]->setFocus();
        QTRY_VERIFY(botoes[1]->hasFocus());
        const QImage semFoco = botoes[0]->grab().toImage();
        QVERIFY(comFoco != semFoco);
        QCOMPARE(botoes[1]->grab().toImage(), comFoco);
    }

    void centralizarControle() {
        QWidget container;
        container.resize(301, 200);
        QLabel label(&container);
        label.resize(100, 20);
        startup::CentralizarControle(&container, &label);
        // With a container 301 wide, x is 301/2 - 100/2 = 150 - 50 = 100 in integer division. y
        // lands at 10, not at the vertical centre 90.
        QCOMPARE(label.pos(), QPoint(301 / 2 - 50, 10));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    UiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ui_test.moc"
