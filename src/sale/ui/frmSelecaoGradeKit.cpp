#include "sale/ui/frmSelecaoGradeKit.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/ui/frmSelecaoGradeKitItens.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

using platform::ui::guard;
using platform::ui::named;
namespace dialogs = platform::dialogs;

namespace {

enum Coluna { cKit, cProduto, cDescricao, cUnidade, cMarca, cValor, cButton, cColunas };

// The two images of the first column: a component still waiting for its variant, a ready row.
QIcon imagem(int indice) {
    return QApplication::style()->standardIcon(indice == 1 ? QStyle::SP_MessageBoxWarning
                                                           : QStyle::SP_DialogApplyButton);
}

}  // namespace

TfrmSelecaoGradeKit::TfrmSelecaoGradeKit(const json::Array& linhas, QWidget* parent)
    : QDialog(parent), qry(linhas) {
    setObjectName("frmSelecaoGradeKit");
    setWindowTitle("Tobrik Sistemas :: Seleção De Itens");
    DBGrid1 = named<QTableWidget>("DBGrid1", 0, static_cast<int>(cColunas), this);
    DBGrid1->setHorizontalHeaderLabels({"Kit", "Produto ID", "Descrição", "UN", "Marca", "Valor", ""});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    const int larguras[cColunas] = {60, 80, 300, 50, 100, 100, 30};
    for (int c = 0; c < cColunas; ++c)
        DBGrid1->setColumnWidth(c, larguras[c]);
    platform::ui::onEnterKey(DBGrid1, [this] { acButton->trigger(); });
    platform::ui::keepEnterKey(DBGrid1);

    acConfirmar = platform::ui::windowAction(this, "acConfirmar", "Confirmar (F6)", Qt::Key_F6,
                                             [this] { guard([this] { acConfirmarExecute(); }); });
    acButton = platform::ui::windowAction(this, "acButton", "...", {},
                                          [this] { guard([this] { acButtonExecute(); }); });
    btnConfirmar = named<QPushButton>("btnConfirmar", "Confirmar (F6)", this);
    btnConfirmar->setAutoDefault(false);

    connect(btnConfirmar, &QPushButton::clicked, acConfirmar, &QAction::trigger);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int, int coluna) {
        if (coluna == cButton) acButton->trigger();
    });

    DBGrid1->setRowCount(static_cast<int>(qry.size()));
    for (int r = 0; r < static_cast<int>(qry.size()); ++r)
        mostrarLinha(r);
    if (!qry.empty()) DBGrid1->setCurrentCell(0, cKit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addWidget(btnConfirmar, 0, Qt::AlignRight);
    resize(760, 380);
    DBGrid1->setFocus();
}

int TfrmSelecaoGradeKit::Icone(int linha) const {
    const json::Object& l = qry[static_cast<std::size_t>(linha)].asObject();
    return l["grade"].asBoolean() && l["gradeamento_id"].asInteger() < 1 ? 1 : 0;
}

void TfrmSelecaoGradeKit::mostrarLinha(int r) {
    const json::Object& l = qry[static_cast<std::size_t>(r)].asObject();
    const std::string mascara = startup::MascaraDecimal(7, "U", true, true);
    const QStringList textos = {
        QString::fromStdString(l["kit"].asString()),
        QString::fromStdString(l["produto_id"].asString()),
        QString::fromStdString(l["descricao"].asString()),
        QString::fromStdString(l["unidade"].asString()),
        QString::fromStdString(l["n_marca"].asString()),
        QString::fromStdString(platform::format::formatFloat(mascara, l["valor"].asNumber())),
        QString::fromStdString(l["button"].asString())};
    for (int c = 0; c < cColunas; ++c) {
        auto* item = new QTableWidgetItem(textos[c]);
        if (c == cKit || c == cValor || c == cProduto)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == cButton) item->setTextAlignment(Qt::AlignCenter);
        if (c == cKit) item->setIcon(imagem(Icone(r)));
        DBGrid1->setItem(r, c, item);
    }
}

void TfrmSelecaoGradeKit::acButtonExecute() {
    const int r = DBGrid1->currentRow();
    if (r < 0 || r >= static_cast<int>(qry.size())) return;
    json::Object& linha = qry[static_cast<std::size_t>(r)].asObject();
    if (!linha["grade"].asBoolean()) {
        dialogs::error("Este Item não é um produto de grade");
        return;
    }
    TfrmSelecaoGradeKitItens janela(this);
    janela.Carregar(linha["produto_id"].asString());
    janela.exec();
    // Back to this window, so its keys (F6) work at once where no window manager hands the
    // activation back.
    activateWindow();
    if (janela.GradeId <= 0) return;
    const VarianteGrade v = janela.Atual();
    linha.set("gradeamento_id", janela.GradeId);
    std::string descricao = linha["desc_original"].asString();
    if (!platform::text::trimBlanks(v.grade_1).empty()) descricao += " " + v.text_grade_1 + " " + v.grade_1;
    if (!platform::text::trimBlanks(v.grade_2).empty()) descricao += " " + v.text_grade_2 + " " + v.grade_2;
    linha.set("descricao", descricao);
    mostrarLinha(r);
    DBGrid1->setCurrentCell(r, DBGrid1->currentColumn());
}

void TfrmSelecaoGradeKit::acConfirmarExecute() {
    DBGrid1->setUpdatesEnabled(false);
    const auto primeira = [this] {
        if (!qry.empty()) DBGrid1->setCurrentCell(0, cKit);
        DBGrid1->setUpdatesEnabled(true);
    };
    for (const json::Value& v : qry) {
        const json::Object& l = v.asObject();
        if (l["grade"].asBoolean() && l["gradeamento_id"].asInteger() == 0) {
            primeira();
            dialogs::information("Defina grades dos produtos de grade");
            return;
        }
        if (l["valor"].asNumber() <= 0) {
            primeira();
            dialogs::information("Há Produto sem preço definido");
            return;
        }
    }
    Confirmado = true;
    primeira();
    close();
}

seams::EscolhaGradeKit TfrmSelecaoGradeKit::Executar(const json::Array& linhas) {
    TfrmSelecaoGradeKit janela(linhas, QApplication::activeWindow());
    janela.exec();
    return {janela.Confirmado, janela.qry};
}

}  // namespace pdv::sale
