#include "accounts/ui/frmEnderecoFind.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include "accounts/enderecos_cliente.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::accounts {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

namespace {

constexpr platform::table::CampoLista kColunas[] = {
    {"cep", table::FieldType::String, "Cep", 90},
    {"endereco", table::FieldType::String, "Endereço", 220},
    {"complemento", table::FieldType::String, "Complemento", 150},
    {"bairro", table::FieldType::String, "Bairro", 130},
    {"cidade", table::FieldType::String, "Cidade", 120},
    {"uf", table::FieldType::String, "UF", 40},
    {"pais", table::FieldType::String, "Pais", 80},
    {"ibge", table::FieldType::Integer, "IBGE", 80},
};

}  // namespace

TfrmEnderecoFind::TfrmEnderecoFind(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEnderecoFind");
    setWindowTitle("Tobrik Sistemas :: Endereço");
    platform::table::DefinirColunas(qry, kColunas);
    auto* g = new QGridLayout(this);
    const auto campo = [&](QLineEdit*& e, const char* nome, const char* rotulo, int coluna) {
        e = named<QLineEdit>(nome, this);
        auto* l = new QLabel(rotulo, this);
        l->setBuddy(e);
        g->addWidget(l, 0, coluna);
        g->addWidget(e, 1, coluna);
    };
    campo(edtEndereco, "edtEndereco", "Endereço", 0);
    campo(edtCidade, "edtCidade", "Cidade", 1);
    campo(edtUF, "edtUF", "UF", 2);
    edtUF->setMaximumWidth(60);
    btBuscar = named<QPushButton>("btBuscar", "&Buscar", this);
    g->addWidget(btBuscar, 1, 3);
    gridEnderecos = platform::ui::MontarGradeLista(this, "gridEnderecos", qry, kColunas);
    g->addWidget(gridEnderecos, 2, 0, 1, 4);
    btConfirmar = named<QPushButton>("btConfirmar", "&Confirmar", this);
    g->addWidget(btConfirmar, 3, 3);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);
    g->setRowStretch(2, 1);
    for (QPushButton* b : {btBuscar, btConfirmar})
        b->setAutoDefault(false);
    platform::ui::windowAction(this, "acFechar", "Fechar", QKeySequence(Qt::Key_Escape),
                               [this] { reject(); });
    connect(btBuscar, &QPushButton::clicked, this, [this] { guard([this] { acBuscarExecute(); }); });
    connect(btConfirmar, &QPushButton::clicked, this, [this] { guard([this] { acConfirmarExecute(); }); });
    platform::ui::ordemTab({edtEndereco, edtCidade, edtUF, btBuscar, gridEnderecos, btConfirmar});
    resize(860, 400);
}

TfrmEnderecoFind::~TfrmEnderecoFind() {
    gridEnderecos->setModel(nullptr);
    platform::ui::soltarModelos(this);
}

void TfrmEnderecoFind::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    edtEndereco->setFocus();
}

void TfrmEnderecoFind::acBuscarExecute() {
    const std::optional<platform::json::Array> linhas =
        BuscarLogradouro(edtEndereco->text().toStdString(), edtCidade->text().toStdString(),
                         edtUF->text().toStdString(), &startup::TfrmWait::runWhileWaiting);
    if (!linhas) return;
    platform::json::Array dados;
    for (const platform::json::Value& v : *linhas) {
        const platform::json::Object& o = v.asObject();
        platform::json::Object& d = dados.addObject();
        for (const platform::table::CampoLista& c : kColunas)
            d.put(c.nome, c.tipo == table::FieldType::Integer ? platform::json::Value(o[c.nome].asInteger())
                                                              : platform::json::Value(o[c.nome].asString()));
    }
    qry.clear();
    qry.loadJson(dados);
    // The cursor rests on the last row received.
    if (!qry.isEmpty())
        gridEnderecos->setCurrentIndex(gridEnderecos->model()->index(qry.recordCount() - 1, 0));
}

void TfrmEnderecoFind::acConfirmarExecute() {
    if (qry.isEmpty()) {
        platform::dialogs::information("Nenhum Registro selecionado");
        return;
    }
    Confirmado = true;
    accept();
}

std::optional<platform::json::Object> TfrmEnderecoFind::Escolher(const std::string& cidade,
                                                                 const std::string& uf) {
    TfrmEnderecoFind janela(QApplication::activeWindow());
    janela.edtCidade->setText(QString::fromStdString(cidade));
    janela.edtUF->setText(QString::fromStdString(uf));
    janela.exec();
    const int linha = platform::ui::LinhaAtual(janela.gridEnderecos, janela.qry);
    if (!janela.Confirmado || linha < 0) return std::nullopt;
    return janela.qry.rowToJson(linha);
}

}  // namespace pdv::accounts
