// The list grid's find, quick filter and column chooser, driven by keys in a list window whose Esc
// closes it, over a grid with the title-click sort.
#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/grid_tools.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "support/relogio.h"

using namespace pdv;
using platform::table::FieldType;
using platform::ui::GridTools;

namespace {

// A list window: a grid of customers (the id field hidden, as windows hide their keys), Esc closes.
struct Janela {
    QDialog dialog;
    platform::table::Table lista;
    QTableView* grade = nullptr;
    GridTools* tools = nullptr;

    Janela() {
        lista.addField("id", FieldType::Integer);
        lista.addField("nome", FieldType::String, "Cliente");
        lista.addField("cidade", FieldType::String, "Cidade");
        lista.addField("valor", FieldType::Float, "Valor");
        carregar({{"Ana Silva", "Recife", 30.0},
                  {"Bruno Costa", "Natal", 12.5},
                  {"Carla Silva", "Olinda", 7.0},
                  {"Davi Souza", "Recife", 99.0}});
        grade = new QTableView(&dialog);
        grade->setModel(new platform::table::TableModel(lista, grade));
        grade->setColumnHidden(0, true);
        grade->setSelectionBehavior(QAbstractItemView::SelectRows);
        startup::connectGridSorting(grade);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(grade);
        tools = platform::ui::installGridTools(grade);
        auto* fechar = new QAction(&dialog);
        fechar->setShortcut(Qt::Key_Escape);
        dialog.addAction(fechar);
        QObject::connect(fechar, &QAction::triggered, &dialog, &QDialog::reject);
        dialog.resize(600, 300);
        dialog.show();
        dialog.activateWindow();
        grade->setFocus();
        grade->setCurrentIndex(grade->model()->index(0, 1));
    }
    ~Janela() { delete grade; }

    struct Linha {
        const char* nome;
        const char* cidade;
        double valor;
    };
    void carregar(std::initializer_list<Linha> linhas) {
        platform::json::Array rows;
        int id = 1;
        for (const Linha& l : linhas)
            rows.add(platform::json::Object{
                {"id", id++}, {"nome", l.nome}, {"cidade", l.cidade}, {"valor", l.valor}});
        lista.clear();
        lista.loadJson(rows);
    }

    QString nomeAtual() const { return grade->currentIndex().siblingAtColumn(1).data().toString(); }
    QStringList nomesMostrados() const {
        QStringList nomes;
        for (int r = 0; r < grade->model()->rowCount(); ++r)
            if (!grade->isRowHidden(r)) nomes << grade->model()->index(r, 1).data().toString();
        return nomes;
    }
    void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) const {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
};

}  // namespace

class GridToolsTest : public QObject {
    Q_OBJECT

  private slots:
    // Ctrl+F and typing land on the first row from the current one holding the text (case ignored,
    // hidden columns not read); F3 and Enter go to the next, wrapping; Esc goes back to the grid
    // and leaves the window open.
    // A date-time cell shows its wall time as written, in either of its texts, even one the
    // machine's clock skips (Chatham's daylight-saving night): the texts are the shop's wall times.
    void dataHoraQueOFusoDaMaquinaPula() {
        test::FusoDaMaquina chatham("Pacific/Chatham");
        const platform::ui::DelegateDataHora delegate("dd/mm/yyyy hh:nn", nullptr);
        QCOMPARE(delegate.displayText(QString("27/09/2026 03:00:00"), QLocale()),
                 QString("27/09/2026 03:00"));
        QCOMPARE(delegate.displayText(QString("2026-09-27 03:10:00"), QLocale()),
                 QString("27/09/2026 03:10"));
        QCOMPARE(delegate.displayText(QString("27/09/2026"), QLocale()), QString("27/09/2026 00:00"));
    }

    void localizaPorTeclas() {
        Janela j;
        QVERIFY(QTest::qWaitForWindowActive(&j.dialog));
        j.tecla(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), j.tools->findEdit());
        QTest::keyClicks(j.tools->findEdit(), "SILVA");
        QCOMPARE(j.nomeAtual(), QString("Ana Silva"));
        j.tecla(Qt::Key_F3);
        QCOMPARE(j.nomeAtual(), QString("Carla Silva"));
        j.tecla(Qt::Key_Return);
        QCOMPARE(j.nomeAtual(), QString("Ana Silva"));
        QVERIFY(j.dialog.isVisible());

        // A text in no shown cell ("3" is only an id) leaves the row where it was.
        j.tools->findEdit()->clear();
        QTest::keyClicks(j.tools->findEdit(), "3");
        QCOMPARE(j.nomeAtual(), QString("Ana Silva"));
        j.tools->findEdit()->clear();
        QTest::keyClicks(j.tools->findEdit(), "natal");
        QCOMPARE(j.nomeAtual(), QString("Bruno Costa"));

        j.tecla(Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), j.grade);
        QVERIFY(j.dialog.isVisible());
        QVERIFY(!j.tools->bar()->isVisible());
        j.tecla(Qt::Key_Escape);
        QVERIFY(!j.dialog.isVisible());
    }

    // The filter narrows the rows as one types, keeps narrowing through a title-click sort and a
    // reload, and Esc shows every row again without closing the window.
    void filtraOrdenaERestaura() {
        Janela j;
        QVERIFY(QTest::qWaitForWindowActive(&j.dialog));
        j.tecla(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), j.tools->filterEdit());
        QTest::keyClicks(j.tools->filterEdit(), "re");
        QCOMPARE(j.nomesMostrados(), (QStringList{"Ana Silva", "Davi Souza"}));
        j.tecla(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), j.grade);
        QCOMPARE(j.nomeAtual(), QString("Ana Silva"));

        // The title click sorts the rows the filter shows, by the clicked column.
        startup::OrdenarGrade(j.grade, "valor", 0, 1);
        startup::OrdenarGrade(j.grade, "valor", 0, 1);
        QCOMPARE(startup::sortOrderText(j.grade), std::string("valor=D"));
        QTRY_COMPARE(j.nomesMostrados(), (QStringList{"Davi Souza", "Ana Silva"}));
        startup::LimparOrdenacao(j.grade);
        QTRY_COMPARE(j.nomesMostrados(), (QStringList{"Ana Silva", "Davi Souza"}));

        // A reload: the new rows are filtered too, and the current row is a shown one.
        j.carregar({{"Eva Lima", "Recife", 1.0}, {"Gil Nunes", "Natal", 3.0}, {"Fábio Reis", "Natal", 2.0}});
        QTRY_COMPARE(j.nomesMostrados(), (QStringList{"Eva Lima", "Fábio Reis"}));
        QVERIFY(!j.grade->isRowHidden(j.grade->currentIndex().row()));

        j.tecla(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        j.tecla(Qt::Key_Escape);
        QCOMPARE(j.nomesMostrados(), (QStringList{"Eva Lima", "Gil Nunes", "Fábio Reis"}));
        QVERIFY(j.tools->filterEdit()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), j.grade);
        QVERIFY(j.dialog.isVisible());
    }

    // Ctrl+Shift+C lists the titled columns the window shows (not its hidden id); Enter on one
    // hides it, Enter on it again shows it back; the last shown column cannot go.
    void escolheColunas() {
        Janela j;
        QVERIFY(QTest::qWaitForWindowActive(&j.dialog));
        const auto abrir = [&j]() -> QMenu* {
            j.tecla(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu;
        };
        QMenu* menu = abrir();
        QVERIFY(menu);
        QStringList entradas;
        for (QAction* a : menu->actions())
            entradas << a->text();
        QCOMPARE(entradas, (QStringList{"Cliente", "Cidade", "Valor"}));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(j.grade->isColumnHidden(2));
        QVERIFY(j.grade->isColumnHidden(0));

        menu = abrir();
        QVERIFY(menu);
        QVERIFY(!menu->actions().at(1)->isChecked());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(!j.grade->isColumnHidden(2));
        QVERIFY(j.grade->isColumnHidden(0));

        j.grade->setColumnHidden(2, true);
        j.grade->setColumnHidden(3, true);
        menu = abrir();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().at(0)->isEnabled());
        menu->close();
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    GridToolsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "grid_tools_test.moc"
