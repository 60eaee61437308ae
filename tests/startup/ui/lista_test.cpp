// The list-window pieces under the offscreen platform: title-click sorting, the company and status
// frames, the list base window, the wait window and the SQL console.
#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QThread>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/ui/base/Form1.h"
#include "startup/ui/base/Frame1.h"
#include "startup/ui/base/Frame2.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"
#include "startup/ui/main/f_sql.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
using namespace pdv::startup;
namespace table = pdv::platform::table;

namespace {

// A grid over four people, shown, with the title-click sort connected.
struct SortedGrid {
    table::Table t;
    // The model is built over t, so t must be declared above it: members are constructed in
    // declaration order, and a table declared later would not exist yet when the model takes it.
    table::TableModel model{t};
    QTableView view;

    // Builds four string and integer columns, loads the rows, then connects and shows the view. A
    // header click can only land once the view has been laid out and exposed.
    SortedGrid() {
        t.addField("nome", table::FieldType::String);
        t.addField("valor", table::FieldType::Integer);
        t.addField("cidade", table::FieldType::String);
        t.addField("codigo", table::FieldType::Integer);
        struct Linha {
            const char* nome;
            int valor;
            const char* cidade;
            int codigo;
        };
        // Rows are inserted in codigo order 3, 1, 2, 4. "Ana" and "ana" differ only in case and
        // share valor 20 with Bruno, so the tests can see case-blind ties and the tie-breaking by
        // later sort fields.
        for (Linha l : {Linha{"Carlos", 10, "Recife", 3}, Linha{"Ana", 30, "Olinda", 1},
                        Linha{"Bruno", 20, "Recife", 2}, Linha{"ana", 20, "Recife", 4}}) {
            t.append();
            t.field("nome").setString(l.nome);
            t.field("valor").setInteger(l.valor);
            t.field("cidade").setString(l.cidade);
            t.field("codigo").setInteger(l.codigo);
            t.post();
        }
        view.setModel(&model);
        // A distinctive width on the first section, so the sort test can check that the header
        // keeps it after sorting.
        view.horizontalHeader()->resizeSection(0, 120);
        connectGridSorting(&view);
        view.resize(600, 300);
        view.show();
        // Fails the test from inside the constructor if the view never appears, since clicks on an
        // unexposed header would hit nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    void clickTitle(int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QHeaderView* h = view.horizontalHeader();
        // Aims at the middle of the section in the header viewport's coordinates. For example,
        // section 0 starts at 0 and is 120 wide, so the click lands at x = 60.
        QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, p);
    }

    // The codigo column in the order the grid shows the rows.
    std::vector<int> order() const {
        std::vector<int> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.push_back(model.index(r, 3).data().toInt());
        return out;
    }

    // The sort image of each of the four title columns: -1 means none, 0 ascending and 1
    // descending, as the tests' nome=A and nome=D results show.
    std::vector<int> images() const {
        std::vector<int> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(titleImage(&view, c));
        return out;
    }
};

using Ints = std::vector<int>;

// A local database with the given SQL run first.
struct LocalDb {
    // Declared first so the temporary home exists before DataModuleCreate opens the database. It
    // is also destroyed after ~LocalDb has already run Tdm::destroy.
    test::TempHome home;
    explicit LocalDb(const std::string& sql = {}) {
        DataModuleCreate();
        if (!sql.empty()) {
            TConexao c;
            // A failed preparation aborts the whole run, since every check after it would read a
            // database without the expected rows.
            if (!c.ExecutaSQL(sql, "teste")) qFatal("preparação falhou");
        }
    }
    ~LocalDb() { Tdm::destroy(); }

    std::string value(const std::string& sql) { return test::value(banco(), sql); }
};

// Makes the protected search-timer and navigation members reachable from the tests. It replaces
// search and the New button's handler with counters, so the tests can count calls without a real
// query.
class Lista : public TForm1 {
  public:
    using TForm1::filterChanged;
    using TForm1::linkGridNavigation;
    using TForm1::searchTimer;
    using TForm1::searchTimerTick;
    using TForm1::startSearchTimer;
    int searches = 0;
    int novos = 0;

  protected:
    void search() override { ++searches; }
    void b_novoClick() override { ++novos; }
};

// Presses a key in a window that has been made active, so its shortcuts answer.
void pressIn(QWidget* window, QWidget* target, Qt::Key key) {
    // Keys sent to an inactive window do not reach its shortcuts, so the window is activated first
    // and the function waits until it is active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(target, key);
}

}  // namespace

class ListaTest : public QObject {
    Q_OBJECT

  private slots:
    void tresCliquesNoMesmoTituloAlternamADA() {
        SortedGrid g;
        g.clickTitle(0);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=A"));
        QCOMPARE(g.order(), (Ints{1, 4, 2, 3}));  // Ana and ana tie: insertion order
        QCOMPARE(g.images(), (Ints{0, -1, -1, -1}));
        g.clickTitle(0);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=D"));
        QCOMPARE(g.order(), (Ints{3, 2, 1, 4}));
        QCOMPARE(g.images(), (Ints{1, -1, -1, -1}));
        g.clickTitle(0);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=A"));
        QCOMPARE(g.order(), (Ints{1, 4, 2, 3}));
        // The third click reuses the existing "nome=A" definition instead of adding it again, so
        // exactly two definitions remain.
        QCOMPARE(indexDefinitions(&g.view), (QStringList{"nome=A", "nome=D"}));
        QCOMPARE(g.view.horizontalHeader()->sectionSize(0), 120);  // the new header kept the width
        // A second model over the same table, swapped into the view, to check that title images
        // belong to the model and not to the table's sort.
        table::TableModel outro(g.t);
        g.view.setModel(&outro);  // a new model: its titles start without images
        QCOMPARE(g.images(), (Ints{-1, -1, -1, -1}));
    }

    void shiftMontaAteTresCamposEOQuartoNaoMudaNada() {
        SortedGrid g;
        g.clickTitle(0);
        g.clickTitle(1, Qt::ShiftModifier);
        g.clickTitle(2, Qt::ShiftModifier);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=A,valor=A,cidade=A"));
        // Ana and ana tie on nome and are separated by valor ascending: ana has 20 and Ana has 30,
        // so 4 comes before 1.
        QCOMPARE(g.order(), (Ints{4, 1, 2, 3}));
        // Shift on a field already in the sort turns it in place.
        g.clickTitle(1, Qt::ShiftModifier);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=A,valor=D,cidade=A"));
        // With valor descending, Ana (30) now comes before ana (20).
        QCOMPARE(g.order(), (Ints{1, 4, 2, 3}));
        QCOMPARE(g.images(), (Ints{0, 1, 0, -1}));
        // A fourth field: nothing changes.
        g.clickTitle(3, Qt::ShiftModifier);
        QCOMPARE(sortOrderText(&g.view), std::string("nome=A,valor=D,cidade=A"));
        QCOMPARE(g.order(), (Ints{1, 4, 2, 3}));
        QCOMPARE(g.images(), (Ints{0, 1, 0, -1}));
        // The sort keys stop at three fields, so no four-field definition is created.
        QVERIFY(!indexDefinitions(&g.view).contains("nome=A,valor=D,cidade=A,codigo=A"));
        // Without Shift only the clicked field is left.
        g.clickTitle(3);
        QCOMPARE(sortOrderText(&g.view), std::string("codigo=A"));
        QCOMPARE(g.order(), (Ints{1, 2, 3, 4}));
        QCOMPARE(g.images(), (Ints{-1, -1, -1, 0}));
    }

    // The sort state is read from the table itself. A sort set directly on the table becomes the
    // base that a Shift-click extends.
    void sortFromElsewhereIsTheStartingPoint() {
        SortedGrid g;
        g.clickTitle(0);
        g.t.setSort({{"valor", true}});  // the window sorted the table itself
        QCOMPARE(sortOrderText(&g.view), std::string("valor=D"));
        g.clickTitle(0, Qt::ShiftModifier);
        QCOMPARE(sortOrderText(&g.view), std::string("valor=D,nome=A"));
        // Trace: valor descending puts Ana 30 first. Bruno and ana tie at 20 and nome ascending
        // puts ana before Bruno, then Carlos 10 follows, giving codigo 1, 4, 2, 3.
        QCOMPARE(g.order(), (Ints{1, 4, 2, 3}));
    }

    void indicadorECantoLimpamAOrdenacao() {
        SortedGrid g;
        g.clickTitle(1);
        g.clickTitle(0, Qt::ShiftModifier);
        QVERIFY(g.t.isSorted());
        QHeaderView* v = g.view.verticalHeader();
        // Clicks the middle of row 1 in the vertical header. Any row-indicator click clears the
        // sort.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(v->width() / 2, v->sectionViewportPosition(1) + v->sectionSize(1) / 2));
        QVERIFY(!g.t.isSorted());
        QCOMPARE(sortOrderText(&g.view), std::string());
        // With no sort the rows fall back to insertion order.
        QCOMPARE(g.order(), (Ints{3, 1, 2, 4}));
        QCOMPARE(g.images(), (Ints{-1, -1, -1, -1}));

        g.clickTitle(2);
        QVERIFY(g.t.isSorted());
        // The view's top-left corner button is its only direct QAbstractButton child, and clicking
        // it also clears the sort.
        auto corners = g.view.findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(corners.size(), qsizetype(1));
        corners[0]->click();
        QVERIFY(!g.t.isSorted());
        QCOMPARE(g.images(), (Ints{-1, -1, -1, -1}));
    }

    // A model that is not a TableModel, an unsortable field and an unknown field all leave the
    // sort and the images untouched.
    void semModeloDeTabelaOuCampoNaoOrdenavelNadaAcontece() {
        QStandardItemModel m(2, 2);
        QTableView view;
        view.setModel(&m);
        OrdenarGrade(&view, "nome", 0, 1, Qt::NoModifier);
        QCOMPARE(sortOrderText(&view), std::string());
        QCOMPARE(titleImage(&view, 0), -1);
        LimparOrdenacao(&view);
        QCOMPARE(titleImage(&view, 0), -1);

        SortedGrid g;
        // Marked in upper case yet applied to "cidade", so the unsortable mark also ignores case.
        markFieldUnsortable(&g.model, "CIDADE");
        OrdenarGrade(&g.view, "cidade", 0, 1);
        OrdenarGrade(&g.view, "naoexiste", 0, 1);
        QVERIFY(!g.t.isSorted());
        QCOMPARE(g.images(), (Ints{-1, -1, -1, -1}));
        OrdenarGrade(&g.view, "VALOR", 0, 1);  // field names ignore case
        QCOMPARE(sortOrderText(&g.view), std::string("valor=A"));
    }

    // CamposIndice joins every field with ';' into campos and collects only the descending ones
    // into camposDesc. Spaces around pairs are trimmed, and an empty spec gives two empty strings.
    void camposIndiceEIndiceExiste() {
        struct Caso {
            const char* spec;
            const char* campos;
            const char* desc;
        };
        for (Caso c : {Caso{"nome=A", "nome", ""}, Caso{"nome=A,data=D", "nome;data", "data"},
                       Caso{"a=D, b=A ,c=D", "a;b;c", "a;c"}, Caso{"", "", ""}}) {
            auto r = CamposIndice(parseSortPairs(c.spec));
            QCOMPARE(r.campos, std::string(c.campos));
            QCOMPARE(r.camposDesc, std::string(c.desc));
        }
        // A direction other than D is read as A.
        QCOMPARE(sortPairsText(parseSortPairs("a=D, b=A ,c=x")), std::string("a=D,b=A,c=A"));
        // The definition is matched regardless of case, but the direction must match.
        QVERIFY(IndiceExiste({"nome=A", "valor=D"}, "VALOR=D"));
        QVERIFY(!IndiceExiste({"nome=A"}, "nome=D"));
    }

    // Carregar(true) puts a "Consolidado" entry first with code "-1". After loading, the first
    // real company is selected, not the consolidated entry.
    void frame1CarregarComConsolidado() {
        LocalDb db(
            "create table empresa (id integer, nomeresumido text, razao text);"
            "insert into empresa values (3, 'Loja Centro', 'Centro Ltda');"
            "insert into empresa values (7, 'Loja Praia', 'Praia Ltda');");
        TFrame1 f;
        QCOMPARE(f.Label1->text(), QString("Empresa"));
        f.Carregar(true);
        QComboBox* c = f.RxDBLookupCombo1;
        QCOMPARE(c->count(), 3);
        QCOMPARE(c->itemText(0), QString("Consolidado"));
        QCOMPARE(c->itemText(1), QString("Loja Centro"));
        QCOMPARE(c->itemText(2), QString("Loja Praia"));
        QCOMPARE(c->currentText(), QString("Loja Centro"));
        QCOMPARE(f.EmpresaSelecionada(), std::string("3"));
        QCOMPARE(f.CodigoEmpresa(), std::string("3"));

        QVERIFY(f.selectCompany("-1"));
        QCOMPARE(f.EmpresaSelecionada(), std::string("-1"));
        // Surrounding spaces in the code are ignored.
        QVERIFY(f.selectCompany(" 7"));
        QCOMPARE(c->currentText(), QString("Loja Praia"));
        // An unknown code returns false and leaves nothing selected.
        QVERIFY(!f.selectCompany("9"));
        QCOMPARE(f.EmpresaSelecionada(), std::string());

        // Without the consolidated entry only the two companies remain, and the first one is
        // selected again.
        f.Carregar(false);  // reloading replaces the rows
        QCOMPARE(c->count(), 2);
        QCOMPARE(f.CodigoEmpresa(), std::string("3"));
    }

    // With an empty company table only the "Consolidado" entry is added, and nothing is selected.
    void frame1SemEmpresasNadaSelecionado() {
        LocalDb db("create table empresa (id integer, nomeresumido text);");
        TFrame1 f;
        f.Carregar(true);
        QCOMPARE(f.RxDBLookupCombo1->count(), 1);
        QCOMPARE(f.EmpresaSelecionada(), std::string());
    }

    // The combo starts empty. Both Status and StatusAtual lower-case the current text, including
    // accented letters such as "ÇÃO".
    void frame2StatusEmMinusculas() {
        TFrame2 f;
        QCOMPARE(f.Label1->text(), QString("Status"));
        QCOMPARE(f.cb_status->count(), 0);
        f.cb_status->addItems({"Aberto", "CANCELAÇÃO"});
        f.cb_status->setCurrentIndex(0);
        QCOMPARE(f.Status(), std::string("aberto"));
        f.cb_status->setCurrentIndex(1);
        QCOMPARE(f.StatusAtual(), std::string("cancelação"));
    }

    // All four toolbar buttons share the same tooltip. b_Inativar stays hidden after show, and
    // clicking b_novo reaches the overridden handler.
    void form1Base() {
        Lista w;
        QCOMPARE(w.windowTitle(), QString("Varnel Sistemas "));
        QCOMPARE(w.objectName(), QString("Form1"));
        QCOMPARE(w.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(w.statusPanel()->text(), QString("Registro(s) Encontrado(s):"));
        QVERIFY(w.StatusBar1->isAncestorOf(w.statusPanel()));
        for (QToolButton* b : {w.b_novo, w.b_editar, w.b_localizar, w.b_Inativar}) {
            QCOMPARE(b->toolTip(), QString("(F5) Incluir"));
            QVERIFY(b->autoRaise());
            QVERIFY(w.Panel1->isAncestorOf(b));
        }
        w.show();
        QVERIFY(w.b_novo->isVisible());
        QVERIFY(!w.b_Inativar->isVisible());
        w.b_novo->click();
        QCOMPARE(w.novos, 1);
    }

    // A search runs on a tick whose value, as last passed to filterChanged, equals the one seen at
    // the previous tick. Trace: 1 then 2 differ, so no search; 2 then 2 match, so a search runs
    // and the timer stops.
    void form1BuscaQuandoOFiltroParaDeMudar() {
        Lista w;
        w.startSearchTimer(350);
        QCOMPARE(w.searchTimer->interval(), 350);
        // The first tick searches straight away with the default filters and stops the timer.
        w.searchTimerTick();  // first tick: the default filters
        QCOMPARE(w.searches, 1);
        QVERIFY(!w.searchTimer->isActive());

        w.filterChanged(1);
        QVERIFY(w.searchTimer->isActive());
        w.searchTimerTick();  // still typing
        w.filterChanged(2);
        w.searchTimerTick();
        QCOMPARE(w.searches, 1);
        w.searchTimerTick();  // the length held from one tick to the next
        QCOMPARE(w.searches, 2);
        QVERIFY(!w.searchTimer->isActive());

        // Passing the same value again restarts the timer, and the very next tick searches because
        // the value matches the previous tick.
        w.filterChanged(2);  // another filter changed: the name length did not move
        w.searchTimerTick();
        QCOMPARE(w.searches, 3);
    }

    // A change while the timer runs keeps its rhythm: the next tick comes when it was due, so a
    // key typed every 200 ms cannot hold the search off until the typing stops.
    void form1MudancaNaoReiniciaOTimer() {
        Lista w;
        w.searchTimer->setTimerType(Qt::PreciseTimer);
        // A 60-second interval keeps the timer from firing during the check, and the precise timer
        // keeps remainingTime close to exact.
        w.startSearchTimer(60000);
        QThread::msleep(100);
        w.filterChanged(1);
        QVERIFY(w.searchTimer->isActive());
        // Had filterChanged restarted the timer, the remaining time would be back near 60000
        // instead of at least 100 ms lower.
        QVERIFY2(w.searchTimer->remainingTime() <= 60000 - 100,
                 qPrintable(QString::number(w.searchTimer->remainingTime())));
    }

    void form1SetasEntreFiltroEGrade() {
        SortedGrid g;
        Lista w;
        auto* nome = new QLineEdit(w.content());
        auto* outro = new QLineEdit(w.content());
        auto* grade = new QTableView(w.content());
        grade->setModel(&g.model);
        w.contentLayout()->addWidget(nome);
        w.contentLayout()->addWidget(outro);
        w.contentLayout()->addWidget(grade);
        // Down from any listed filter goes to the grid. Up on the grid's first row goes back to
        // nome, the second argument.
        w.linkGridNavigation(grade, nome, {nome, outro});
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        outro->setFocus();
        QTest::keyClick(outro, Qt::Key_Down);
        QVERIFY(grade->hasFocus());
        grade->setCurrentIndex(g.model.index(1, 0));
        QTest::keyClick(grade, Qt::Key_Up);  // to the first row
        QVERIFY(grade->hasFocus());
        QCOMPARE(grade->currentIndex().row(), 0);
        // Already on row 0, so this Up leaves the grid for the name filter.
        QTest::keyClick(grade, Qt::Key_Up);
        QVERIFY(nome->hasFocus());
    }

    void janelaDeEsperaCentradaSemBorda() {
        test::TempHome home;
        // A one-pixel GIF as the animation.
        static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                            0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                            0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
        // Written into the temporary home under the file name the wait window loads its animation
        // from.
        home.write("load-sincronizacao.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
        QWidget principal;
        principal.setGeometry(150, 120, 900, 700);
        principal.show();
        // The registered main form is the one the wait window is centred over.
        DefinirFormPrincipal(&principal);

        TfrmWait& w = TfrmWait::create();
        QCOMPARE(TfrmWait::instance(), &w);
        QCOMPARE(w.lText->text(), QString("Aguarde Processando !!!"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        TfrmWait::showWait();
        QVERIFY(w.isVisible());
        // The wait window's centre must lie within 2 pixels (Manhattan distance) of the main
        // form's centre.
        QVERIFY((w.frameGeometry().center() - principal.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(w.animation() && w.animation()->isValid());
        QCOMPARE(w.ACBrGIF1->movie(), w.animation());
        TfrmWait::closeWait();
        QVERIFY(!w.isVisible());
        // After destroy no instance is left, so the later closeWait has nothing to act on and must
        // simply return.
        TfrmWait::destroy();
        QVERIFY(!TfrmWait::instance());
        TfrmWait::closeWait();  // nothing to close
    }

    // F12 runs the editor's text as a script of several statements; F5 runs it as a query and
    // shows the rows in DBGrid1.
    void consoleF12RodaVariasInstrucoesEF5MostraAsLinhas() {
        LocalDb db;
        test::ScopedDialogs d;
        Tf_sql w;
        QCOMPARE(w.windowTitle(), QString("f_sql"));
        QCOMPARE(w.acAbrir->text(), QString("Abrir (F5)"));
        QCOMPARE(w.acexecute->text(), QString("Executar (F12)"));
        QCOMPARE(w.SpeedButton1->defaultAction(), w.acAbrir);
        QCOMPARE(w.SpeedButton2->defaultAction(), w.acexecute);
        w.show();

        // The ';' inside the quoted 'Lápis; preto' must not split the statement, otherwise the
        // three-row count below would fail.
        w.Memo1->setPlainText(
            "create table itens (id integer, nome text, preco numeric, foto blob);\n"
            "insert into itens values (2, 'Caneta', 1.5, x'00ff');\n"
            "insert into itens values (1, 'Lápis; preto', 0.25, null);\n"
            "insert into itens values ('x9', 'Borracha', 3, null)");
        pressIn(&w, w.Memo1, Qt::Key_F12);
        QCOMPARE(db.value("select count(*) from itens"), std::string("3"));

        w.Memo1->setPlainText("select id, nome, preco, foto from itens order by nome");
        pressIn(&w, w.Memo1, Qt::Key_F5);
        QVERIFY(d->calls().empty());
        auto* model = qobject_cast<table::TableModel*>(w.DBGrid1->model());
        QVERIFY(model);
        QCOMPARE(model, w.DataSource1());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->displayText(0, 1), QString("Borracha"));
        QCOMPARE(model->displayText(1, 1), QString("Caneta"));
        // Decimals are displayed with a comma separator.
        QCOMPARE(model->displayText(1, 2), QString("1,5"));
        QCOMPARE(model->displayText(1, 3), QString("(BLOB)"));
        QCOMPARE(model->displayText(2, 1), QString("Lápis; preto"));
        QCOMPARE(model->displayText(0, 0), QString("x9"));  // text in an integer column: shown as it is
        // The column declared numeric becomes a Float field.
        QVERIFY(w.resultado().fieldDef(2).type == table::FieldType::Float);
        // Clicking the blob column's title leaves the result unsorted.
        OrdenarGrade(w.DBGrid1, "foto", 0, 1);  // binary contents are not sorted
        QVERIFY(!w.resultado().isSorted());

        // A second query replaces the columns.
        w.Memo1->setPlainText(
            "select count(*) as total, max(id) as id, min(id) as id from itens where id <> 'x9'");
        w.acAbrir->trigger();
        QCOMPARE(w.resultado().fieldCount(), 3);
        // The second column named id gets the suffix "_1", so result names stay unique.
        QCOMPARE(w.resultado().fieldDef(2).name, std::string("id_1"));
        // Reassigns model to the new data source and checks that the grid shows that same model.
        QCOMPARE(model = w.DataSource1(), qobject_cast<table::TableModel*>(w.DBGrid1->model()));
        QCOMPARE(model->displayText(0, 0), QString("2"));
        QVERIFY(w.resultado().fieldDef(0).type == table::FieldType::Integer);
    }

    // Failures in F12 scripts and F5 queries go to the log and to a single error dialog, and
    // earlier statements of a failing script stay applied.
    void consoleMostraAsFalhasDeF12EF5() {
        LocalDb db("create table itens (id integer);");
        test::ScopedDialogs d;
        Tf_sql w;
        w.show();
        w.Memo1->setPlainText("insert into itens values (1); insert into naoexiste values (2)");
        pressIn(&w, w.Memo1, Qt::Key_F12);
        // The statements before the failure stay; the failure is logged and shown with SQLite's
        // message and the statement that failed.
        QCOMPARE(db.value("select count(*) from itens"), std::string("1"));
        const std::string log = db.home.read("log.txt");
        QVERIFY2(log.find(" ExecutaSQL : ") != std::string::npos, log.c_str());
        QVERIFY(log.find("naoexiste") != std::string::npos);
        auto calls = d->calls();
        QCOMPARE(calls.size(), size_t(1));
        QVERIFY(calls[0].icon == platform::dialogs::Icon::Error);
        QVERIFY2(calls[0].text.find("no such table: naoexiste") != std::string::npos, calls[0].text.c_str());
        QVERIFY(calls[0].text.find("insert into naoexiste values (2)") != std::string::npos);
        // The message names only the failing statement, not the ones that ran before it.
        QVERIFY(calls[0].text.find("values (1)") == std::string::npos);

        d->clear();
        w.Memo1->setPlainText("insert into itens values (3)");
        // Triggering the action directly runs the same path as F12.
        w.acexecute->trigger();
        QVERIFY(d->calls().empty());  // a script that runs shows nothing
        QCOMPARE(db.value("select count(*) from itens"), std::string("2"));

        w.Memo1->setPlainText("select * from naoexiste");
        pressIn(&w, w.Memo1, Qt::Key_F5);
        calls = d->calls();
        QCOMPARE(calls.size(), size_t(1));
        QVERIFY(calls[0].text.find("naoexiste") != std::string::npos);
        // rfind at position 0 checks that the title starts with "Exception ".
        QVERIFY(calls[0].title.rfind("Exception ", 0) == 0);
    }
};

int main(int argc, char** argv) {
    // Widgets need the application object to exist before any test slot runs.
    platform::ui::Application app(argc, argv);
    ListaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "lista_test.moc"
