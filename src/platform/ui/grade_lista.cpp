#include "platform/ui/grade_lista.h"

#include <QAction>
#include <QHeaderView>

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/ui/enter_key.h"

namespace pdv::platform::ui {

using platform::table::CampoLista;
using platform::table::FormatoColuna;
using platform::table::Table;
using platform::table::TableModel;

QString DelegateDataHora::displayText(const QVariant& valor, const QLocale& local) const {
    const QString texto = valor.toString();
    QDateTime data = platform::format::readShopWallTime(texto, "dd/MM/yyyy HH:mm:ss");
    if (!data.isValid()) data = platform::format::readShopWallTime(texto, "yyyy-MM-dd HH:mm:ss");
    if (!data.isValid()) data = QDateTime(QDate::fromString(texto, "dd/MM/yyyy"), QTime(0, 0), Qt::UTC);
    if (!data.isValid()) return QStyledItemDelegate::displayText(valor, local);
    return QString::fromStdString(platform::format::formatDateTime(formato_, data));
}

TableModel* ModeloLista(Table& lista, QObject* pai) {
    auto* modelo = new TableModel(lista, pai);
    modelo->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });
    return modelo;
}

QTableView* MontarGrade(QWidget* pai, const char* nome, Table& lista) {
    auto* grade = new QTableView(pai);
    grade->setObjectName(nome);
    grade->setModel(ModeloLista(lista, grade));
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    return grade;
}

QTableView* MontarGradeLista(QWidget* pai, const char* nome, Table& lista,
                             std::span<const CampoLista> campos) {
    QTableView* grade = MontarGrade(pai, nome, lista);
    grade->setTabKeyNavigation(false);
    grade->verticalHeader()->hide();
    grade->verticalHeader()->setDefaultSectionSize(22);
    grade->horizontalHeader()->setStretchLastSection(true);
    for (std::size_t i = 0; i < campos.size(); ++i) {
        const int coluna = static_cast<int>(i);
        grade->setColumnHidden(coluna, campos[i].titulo == nullptr);
        if (campos[i].largura > 0) grade->setColumnWidth(coluna, campos[i].largura);
    }
    platform::ui::keepEnterKey(grade);
    return grade;
}

void aplicarFormatos(QTableView* grade, Table& lista, std::span<const CampoLista> campos,
                     const std::string& mascara, const std::string& formatoData) {
    for (std::size_t i = 0; i < campos.size(); ++i) {
        const int coluna = static_cast<int>(i);
        if (campos[i].formato == FormatoColuna::Dinheiro) lista.setFieldDisplayFormat(coluna, mascara);
        if (campos[i].formato == FormatoColuna::DataHora) {
            QAbstractItemDelegate* anterior = grade->itemDelegateForColumn(coluna);
            grade->setItemDelegateForColumn(coluna, new DelegateDataHora(formatoData, grade));
            delete anterior;
        }
    }
}

int LinhaAtual(const QTableView* grade, const Table& lista) {
    if (lista.isEmpty()) return -1;
    const QModelIndex atual = grade->currentIndex();
    return atual.isValid() && atual.row() < lista.recordCount() ? atual.row() : 0;
}

void irParaPrimeira(QTableView* grade) {
    grade->resizeColumnsToContents();
    // The sort header a grid may have been given since it was made stretches its last column too.
    grade->horizontalHeader()->setStretchLastSection(true);
    if (grade->model()->rowCount() == 0) return;
    int coluna = 0;
    while (coluna < grade->model()->columnCount() && grade->isColumnHidden(coluna))
        ++coluna;
    grade->setCurrentIndex(grade->model()->index(0, coluna));
}

void ligarAtalhosPaginas(QWidget* janela, QTabWidget* paginas) {
    auto atalho = [&](QList<QKeySequence> teclas, int passo) {
        auto* a = new QAction(janela);
        a->setShortcuts(teclas);
        a->setShortcutContext(Qt::WindowShortcut);
        janela->addAction(a);
        QObject::connect(a, &QAction::triggered, paginas, [paginas, passo] {
            const int n = paginas->count();
            for (int i = 1; i < n; ++i) {
                const int pagina = ((paginas->currentIndex() + passo * i) % n + n) % n;
                if (paginas->isTabVisible(pagina) && paginas->isTabEnabled(pagina)) {
                    paginas->setCurrentIndex(pagina);
                    return;
                }
            }
        });
    };
    atalho({QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}, 1);
    atalho({QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
           -1);
}

void soltarModelos(QWidget* janela) {
    for (TableModel* modelo : janela->findChildren<TableModel*>())
        delete modelo;
}

}  // namespace pdv::platform::ui
