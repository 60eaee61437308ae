#include "sale/ui/frmSelecaoGradeKitItens.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "platform/format/format.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

using platform::ui::guard;
using platform::ui::named;

TfrmSelecaoGradeKitItens::TfrmSelecaoGradeKitItens(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSelecaoGradeKitItens");
    setWindowTitle("Tobrik Sitemas :: Seleção Grade");
    DBGrid1 = named<QTableWidget>("DBGrid1", 0, 4, this);
    DBGrid1->setHorizontalHeaderLabels({"Descrição", "", "", "Estoque"});
    DBGrid1->setFrameShape(QFrame::NoFrame);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(0, 300);
    DBGrid1->setColumnWidth(1, 120);
    DBGrid1->setColumnWidth(2, 120);
    DBGrid1->setColumnWidth(3, 100);
    platform::ui::onEnterKey(DBGrid1, [this] { acConfirmar->trigger(); });
    platform::ui::keepEnterKey(DBGrid1);

    acConfirmar = platform::ui::windowAction(this, "acConfirmar", "Confirmar", Qt::Key_F6,
                                             [this] { guard([this] { acConfirmarExecute(); }); });
    acFechar = platform::ui::windowAction(this, "acFechar", "Fechar", Qt::Key_Escape,
                                          [this] { guard([this] { acFecharExecute(); }); });
    btnConfirmar = named<QPushButton>("btnConfirmar", "Confirmar", this);
    btnConfirmar->setAutoDefault(false);

    connect(btnConfirmar, &QPushButton::clicked, acConfirmar, &QAction::trigger);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, acConfirmar, &QAction::trigger);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addWidget(btnConfirmar, 0, Qt::AlignRight);
    resize(680, 360);
}

void TfrmSelecaoGradeKitItens::Carregar(const std::string& produtoId) {
    qry = VariantesDoProduto(produtoId);
    const std::string estoque = startup::MascaraDecimal(7, "Q", false, false);
    DBGrid1->setRowCount(static_cast<int>(qry.size()));
    for (int r = 0; r < static_cast<int>(qry.size()); ++r) {
        const VarianteGrade& v = qry[static_cast<std::size_t>(r)];
        const QStringList textos = {QString::fromStdString(v.descricao), QString::fromStdString(v.grade_1),
                                    QString::fromStdString(v.grade_2),
                                    QString::fromStdString(platform::format::formatFloat(estoque, v.saldo))};
        for (int c = 0; c < textos.size(); ++c) {
            auto* item = new QTableWidgetItem(textos[c]);
            if (c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGrid1->setItem(r, c, item);
        }
    }
    if (!qry.empty()) {
        DBGrid1->horizontalHeaderItem(1)->setText(QString::fromStdString(qry.back().text_grade_1));
        DBGrid1->horizontalHeaderItem(2)->setText(QString::fromStdString(qry.back().text_grade_2));
        DBGrid1->setCurrentCell(0, 0);
    }
}

VarianteGrade TfrmSelecaoGradeKitItens::Atual() const {
    const int r = DBGrid1->currentRow();
    if (r < 0 || r >= static_cast<int>(qry.size())) return {};
    return qry[static_cast<std::size_t>(r)];
}

void TfrmSelecaoGradeKitItens::acConfirmarExecute() {
    GradeId = Atual().grade_id;
    close();
}

void TfrmSelecaoGradeKitItens::acFecharExecute() {
    close();
}

void TfrmSelecaoGradeKitItens::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    DBGrid1->setFocus();
}

}  // namespace pdv::sale
