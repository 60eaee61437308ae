#include "accounts/ui/frmFiltroCliente.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

#include "accounts/ui/f_clienteRapido.h"
#include "accounts/ui/frmClienteCad.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::accounts {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

namespace {

constexpr platform::table::CampoLista kColunas[] = {
    {"id", table::FieldType::Integer, "ID", 70},
    {"nome", table::FieldType::String, "NOME", 280},
    {"fantasia", table::FieldType::String, "FANTASIA", 180},
    {"cpf_cnpj", table::FieldType::String, "DOCUMENTO", 130},
    {"fone", table::FieldType::String, "TELEFONE", 130},
    {"cashback", table::FieldType::String, "CASHBACK", 80},
    {"codigooff", table::FieldType::String, "codigooff", 0},
};

}  // namespace

TfrmFiltroCliente::TfrmFiltroCliente(QWidget* parent) : startup::TForm1(parent) {
    setObjectName("frmFiltroCliente");
    setWindowTitle("Store :: Filtro de Pessoas");
    b_novo->setToolTip("Inserir Novo Cliente");
    b_editar->setToolTip("Editar Cliente Selecionado");
    b_localizar->setToolTip("Pesquisar Clientes");

    auto* filtros = new QGridLayout;
    const auto campo = [&](QLineEdit*& edit, const char* nome, const char* rotulo, int coluna) {
        edit = named<QLineEdit>(nome, content());
        auto* l = new QLabel(rotulo, content());
        l->setBuddy(edit);
        filtros->addWidget(l, 0, coluna);
        filtros->addWidget(edit, 1, coluna);
        connect(edit, &QLineEdit::textChanged, this, [this] { filtroAlterado(); });
    };
    campo(edt_ID, "edt_ID", "ID", 0);
    campo(edt_razao, "edt_razao", "Razão / Fantasia", 1);
    campo(edt_CNPJ, "edt_CNPJ", "CNPJ / CPF", 2);
    filtros->setColumnStretch(1, 3);
    filtros->setColumnStretch(2, 1);
    edt_ID->setMaximumWidth(110);
    contentLayout()->addLayout(filtros);

    platform::table::DefinirColunas(qPessoas, kColunas);
    DBGrid1 = platform::ui::MontarGradeLista(content(), "DBGrid1", qPessoas, kColunas);
    DBGrid1->setColumnHidden(qPessoas.fieldIndex("codigooff"), true);
    contentLayout()->addWidget(DBGrid1, 1);
    btDetalhes = named<QPushButton>("btDetalhes", "Ver Detalhes", content());
    btDetalhes->setAutoDefault(false);
    contentLayout()->addWidget(btDetalhes, 0, Qt::AlignLeft);

    const auto acao = [this](QAction*& a, const char* nome, const char* texto, QKeySequence tecla,
                             void (TfrmFiltroCliente::*slot)()) {
        a = platform::ui::windowAction(this, nome, texto, tecla,
                                       [this, slot] { guard([this, slot] { (this->*slot)(); }); });
    };
    acao(acNovoRapido, "acNovoRapido", "Inserir Novo Cliente", QKeySequence(Qt::Key_F5),
         &TfrmFiltroCliente::acNovoRapidoExecute);
    acao(acEditar, "acEditar", "Editar Cliente Selecionado", QKeySequence(),
         &TfrmFiltroCliente::acEditarExecute);
    acao(ac_filtrar, "ac_filtrar", "Pesquisar Clientes", QKeySequence(Qt::Key_F4),
         &TfrmFiltroCliente::ac_filtrarExecute);
    acFechar = named<QAction>("acFechar", "Fechar", this);
    acFechar->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(acFechar);
    connect(acFechar, &QAction::triggered, this, &QDialog::reject);
    b_novo->setText("Novo (F5)");
    b_editar->setText("Editar");
    b_localizar->setText("Pesquisar (F4)");

    connect(btDetalhes, &QPushButton::clicked, this, [this] { guard([this] { btDetalhesClick(); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guard([this] { DBGrid1DblClick(); }); });
    // Enter in the id or the name goes to the grid.
    for (QLineEdit* e : {edt_ID, edt_razao})
        connect(e, &QLineEdit::returnPressed, this, [this] { DBGrid1->setFocus(); });
    linkGridNavigation(DBGrid1, edt_razao, {edt_ID, edt_razao, edt_CNPJ});
    platform::ui::ordemTab({edt_ID, edt_razao, edt_CNPJ, DBGrid1});
    resize(980, 560);
}

TfrmFiltroCliente::~TfrmFiltroCliente() {
    DBGrid1->setModel(nullptr);
    platform::ui::soltarModelos(this);
}

std::optional<sale::PessoaEscolhida> TfrmFiltroCliente::Escolher(bool colaboradores) {
    startup::Sessao().IdSelecionado.clear();
    TfrmFiltroCliente janela(QApplication::activeWindow());
    janela.ModoSelecao = true;
    janela.Colaborador = colaboradores;
    janela.exec();
    return janela.Escolhida;
}

void TfrmFiltroCliente::showEvent(QShowEvent* e) {
    TForm1::showEvent(e);
    if (Conexao) return;
    Conexao = std::make_unique<startup::TConexao>();
    edt_razao->setFocus();
    // The first tick searches with the filters as they are: every active customer.
    startSearchTimer(350);
}

void TfrmFiltroCliente::filtroAlterado() {
    filterChanged(edt_razao->text().size() + edt_CNPJ->text().size());
}

void TfrmFiltroCliente::ac_filtrarExecute() {
    if (!Conexao) return;
    sale::TPessoa pessoa;
    pessoa.Id = edt_ID->text().toStdString();
    pessoa.Nome = edt_razao->text().toStdString();
    pessoa.FiltroDocumento = edt_CNPJ->text().toStdString();
    pessoa.Colaborador = Colaborador;
    pessoa.Pesquisar(*Conexao);
    platform::db::Query& q = Conexao->Qry;
    platform::json::Array linhas;
    for (; !q.eof(); q.next()) {
        platform::json::Object& o = linhas.addObject();
        // A person not yet sent has no id: null, not 0.
        for (const platform::table::CampoLista& c : kColunas) {
            const platform::db::Field campo = q.fieldByName(c.nome);
            o.put(c.nome, campo.isNull() ? platform::json::Value() : campo.toJson());
        }
    }
    q.close();
    qPessoas.clear();
    qPessoas.loadJson(linhas);
    if (!qPessoas.isEmpty()) DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, 0));
    setStatusText("Registro(s) Encontrado(s):" + QString::number(qPessoas.recordCount()));
}

std::string TfrmFiltroCliente::idAtual() const {
    const int linha = platform::ui::LinhaAtual(DBGrid1, qPessoas);
    if (linha < 0) return {};
    return std::string(
        platform::text::trimBlanks(qPessoas.cell(linha, qPessoas.fieldIndex("id")).asString()));
}

void TfrmFiltroCliente::DBGrid1DblClick() {
    const int linha = platform::ui::LinhaAtual(DBGrid1, qPessoas);
    if (!ModoSelecao || linha < 0) return;
    const std::string id = idAtual();
    sale::PessoaEscolhida pessoa;
    if (!id.empty()) {
        pessoa.id = platform::text::parseWhole(id).value_or(0);
        startup::Sessao().IdSelecionado = id;
    } else {
        pessoa.codigoOff = qPessoas.cell(linha, qPessoas.fieldIndex("codigooff")).asString();
        startup::Sessao().IdSelecionado = pessoa.codigoOff;
    }
    Escolhida = pessoa;
    accept();
}

void TfrmFiltroCliente::acNovoRapidoExecute() {
    Tf_clienteRapido cadastro(this);
    cadastro.exec();
    const QString nome = cadastro.edtNome->text().trimmed();
    if (!nome.isEmpty()) {
        edt_CNPJ->clear();
        edt_razao->setText(nome);
        edt_razao->setFocus();
    } else if (!cadastro.IdExistente.empty()) {
        edt_CNPJ->clear();
        edt_razao->clear();
        edt_ID->setText(QString::fromStdString(cadastro.IdExistente));
        edt_razao->setFocus();
    }
}

void TfrmFiltroCliente::acEditarExecute() {
    if (qPessoas.isEmpty()) return;
    TfrmClienteCad::Executar(platform::text::parseWhole(idAtual()).value_or(0), this);
    ac_filtrarExecute();
}

void TfrmFiltroCliente::btDetalhesClick() {
    const int64_t id = platform::text::parseWhole(idAtual()).value_or(0);
    if (id <= 0) return;
    const auto historico = sale::seams::customerHistory.getOrReport("Histórico do cliente");
    if (!historico) return;
    historico(id);
}

bool TfrmFiltroCliente::eventFilter(QObject* o, QEvent* e) {
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            guard([this] { DBGrid1DblClick(); });
            return true;
        }
    }
    return TForm1::eventFilter(o, e);
}

void TfrmFiltroCliente::done(int r) {
    searchTimer->stop();
    Conexao.reset();
    Colaborador = false;
    TForm1::done(r);
}

}  // namespace pdv::accounts
