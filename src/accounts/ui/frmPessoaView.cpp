#include "accounts/ui/frmPessoaView.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "accounts/untPessoaAPI.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace table = platform::table;
using platform::ui::named;

namespace {

constexpr platform::table::CampoLista kEnderecos[] = {
    {"principal", table::FieldType::Boolean, "Principal", 70},
    {"tipo", table::FieldType::String, "Tipo", 90},
    {"endereco", table::FieldType::String, "Endereço", 220},
    {"numero", table::FieldType::String, "Numero", 70},
    {"complemento", table::FieldType::String, "Complemento", 110},
    {"bairro", table::FieldType::String, "Bairro", 120},
    {"cidade", table::FieldType::String, "Cidade", 120},
    {"uf", table::FieldType::String, "UF", 40},
    {"cep", table::FieldType::String, "Cep", 90},
};
constexpr platform::table::CampoLista kFones[] = {
    {"tipo", table::FieldType::String, "Tipo", 100},
    {"fone", table::FieldType::String, "Fone", 140},
    {"contato", table::FieldType::String, "Contato", 200},
    {"id", table::FieldType::Integer, "id", 0},
};
constexpr platform::table::CampoLista kEmails[] = {
    {"id", table::FieldType::Integer, "ID", 70},
    {"email", table::FieldType::String, "E-Mail", 320},
};
constexpr platform::table::CampoLista kClassificacao[] = {
    {"id", table::FieldType::Integer, "ID", 70},
    {"descricao", table::FieldType::String, "Descrição", 320},
};

// One row per element of the record's array: each column from its member ("descricao" from
// n_classificacao), "principal" as a Boolean, "id" as a whole number, the rest as text.
void preencher(table::Table& t, const json::Array& origem,
               std::span<const platform::table::CampoLista> colunas) {
    t.clear();
    json::Array linhas;
    for (const json::Value& v : origem) {
        const json::Object& o = v.asObject();
        json::Object& linha = linhas.addObject();
        for (const platform::table::CampoLista& c : colunas) {
            const std::string_view membro =
                std::string_view(c.nome) == "descricao" ? "n_classificacao" : std::string_view(c.nome);
            const json::Value& valor = o[membro];
            if (c.tipo == table::FieldType::Boolean)
                linha.put(c.nome, valor.asBoolean());
            else if (c.tipo == table::FieldType::Integer)
                linha.put(c.nome, valor.asInteger());
            else
                linha.put(c.nome, valor.asString());
        }
    }
    t.loadJson(linhas);
    if (!t.isEmpty()) t.first();
}

}  // namespace

TfrmPessoaView::TfrmPessoaView(QWidget* parent) : QDialog(parent) {
    setObjectName("frmPessoaView");
    setWindowTitle("Varnel Sistemas ");
    PageControl1 = named<QTabWidget>("PageControl1", this);
    auto* cadastro = new QWidget(PageControl1);
    PageControl1->addTab(cadastro, "Cadastro");
    PageControl1->addTab(new QWidget(PageControl1), "Perfil");

    auto* g = new QGridLayout(cadastro);
    const auto campo = [&](QLineEdit*& e, const char* nome, const char* rotulo, int linha, int coluna,
                           int largura = 1) {
        e = named<QLineEdit>(nome, cadastro);
        e->setReadOnly(true);
        auto* l = new QLabel(rotulo, cadastro);
        l->setBuddy(e);
        g->addWidget(l, linha, coluna, 1, largura);
        g->addWidget(e, linha + 1, coluna, 1, largura);
    };
    campo(edtId, "edtId", "ID", 0, 0);
    campo(edtRazao, "edtRazao", "Razão", 0, 1, 2);
    campo(edtFantasia, "edtFantasia", "Fantasia", 0, 3);
    campo(edtApelido, "edtApelido", "Apelido", 2, 0);
    campo(edtCpfCnpj, "edtCpfCnpj", "CPF/ CNPJ", 2, 1);
    campo(edtRgIe, "edtRgIe", "RG/IE", 2, 2);
    campo(edtNascimento, "edtNascimento", "Nascimento", 2, 3);
    campo(edtCnh, "edtCnh", "CNH", 4, 0);
    campo(edtProdutorRural, "edtProdutorRural", "Produtor Rural", 4, 1);
    campo(edtNomeMae, "edtNomeMae", "Nome Mãe", 4, 2, 2);
    campo(edtRenda, "edtRenda", "Renda", 6, 0);
    campo(edtLimiteCredito, "edtLimiteCredito", "Limite Crédito", 6, 1);
    campo(edtTipoPessoa, "edtTipoPessoa", "Tipo Pessoa", 6, 2);
    mObservacao = named<QPlainTextEdit>("mObservacao", cadastro);
    mObservacao->setReadOnly(true);
    mObservacao->setMaximumHeight(60);
    g->addWidget(new QLabel("Observação", cadastro), 8, 0);
    g->addWidget(mObservacao, 9, 0, 1, 4);

    auto* paginas = new QTabWidget(cadastro);
    const auto grade = [&](QTableView*& v, table::Table& t, const char* nome, const char* aba,
                           std::span<const platform::table::CampoLista> colunas) {
        platform::table::DefinirColunas(t, colunas);
        v = platform::ui::MontarGradeLista(paginas, nome, t, colunas);
        paginas->addTab(v, aba);
    };
    grade(gridEnderecos, qEnderecos, "gridEnderecos", "Endereços", kEnderecos);
    grade(gridFones, qFones, "gridFones", "Telefone", kFones);
    gridFones->setColumnHidden(3, true);
    grade(gridEmails, qEmails, "gridEmails", "Emails", kEmails);
    grade(gridClassificacao, qClassificacao, "gridClassificacao", "Classificação", kClassificacao);
    g->addWidget(paginas, 10, 0, 1, 4);
    g->setRowStretch(10, 1);

    btFechar = named<QPushButton>("btFechar", "Fechar", this);
    btFechar->setAutoDefault(false);
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
    auto* fechar = named<QAction>("acFechar", "Fechar", this);
    fechar->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(fechar, &QAction::triggered, this, &QDialog::reject);
    addAction(fechar);

    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl1, 1);
    v->addWidget(btFechar, 0, Qt::AlignRight);
    PageControl1->setCurrentIndex(0);
    resize(900, 600);
}

TfrmPessoaView::~TfrmPessoaView() {
    platform::ui::soltarModelos(this);
}

void TfrmPessoaView::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    edtRazao->setFocus();
}

void TfrmPessoaView::Exibir(const json::Object& r) {
    const std::pair<QLineEdit*, const char*> textos[] = {{edtId, "id"},
                                                         {edtRazao, "nome"},
                                                         {edtFantasia, "fantasia"},
                                                         {edtApelido, "apelido"},
                                                         {edtCpfCnpj, "cpf_cnpj"},
                                                         {edtRgIe, "rg_ie"},
                                                         {edtCnh, "cnh"},
                                                         {edtProdutorRural, "produtor_rural"},
                                                         {edtNomeMae, "nome_mae"}};
    for (const auto& [campo, membro] : textos)
        campo->setText(QString::fromStdString(r[membro].asString()));
    mObservacao->setPlainText(QString::fromStdString(r["obs"].asString()));
    edtNascimento->setText(QString::fromStdString(NascimentoExibido(r["nascimento"])));
    edtRenda->setText(QString::fromStdString(ValorExibido(r["renda"])));
    edtLimiteCredito->setText(QString::fromStdString(ValorExibido(r["limitecredito"])));
    edtTipoPessoa->setText(QString::fromStdString(TipoPessoaExibido(r["tipo_pessoa"])));
    preencher(qEnderecos, r["enderecos"].asArray(), kEnderecos);
    preencher(qFones, r["fones"].asArray(), kFones);
    preencher(qEmails, r["emails"].asArray(), kEmails);
    preencher(qClassificacao, r["classificacao"].asArray(), kClassificacao);
}

void TfrmPessoaView::Mostrar(const json::Object& registro) {
    TfrmPessoaView vista(QApplication::activeWindow());
    vista.Exibir(registro);
    vista.exec();
}

}  // namespace pdv::accounts
