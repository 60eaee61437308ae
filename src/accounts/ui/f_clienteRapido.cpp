#include "accounts/ui/f_clienteRapido.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "accounts/cadastro_rapido.h"
#include "accounts/model_pessoa.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::accounts {

namespace table = platform::table;
namespace dialogs = platform::dialogs;
using platform::ui::guard;
using platform::ui::named;

namespace {

constexpr platform::table::CampoLista kExistentes[] = {
    {"id", table::FieldType::Integer, "ID", 70},
    {"nome", table::FieldType::String, "Nome", 200},
    {"apelido", table::FieldType::String, "Apelido", 100},
    {"cpf_cnpj", table::FieldType::String, "CPF", 110},
};

std::string maiusculas(const std::string& texto) {
    return QString::fromStdString(std::string(platform::text::trimBlanks(texto))).toUpper().toStdString();
}

std::string texto(const QLineEdit* e) {
    return e->text().toStdString();
}

// Typed text goes in capitals, the cursor where it was.
void emMaiusculas(QLineEdit* e) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        const QString maior = t.toUpper();
        if (maior == t) return;
        const int cursor = e->cursorPosition();
        e->setText(maior);
        e->setCursorPosition(cursor);
    });
}

// Fills a lookup, telling the operator when its table cannot be read; the lookup keeps what was
// read.
template <class Carregar>
void carregarLista(QComboBox* combo, Carregar carregar, const char* falha) {
    try {
        for (const ItemLista& i : carregar())
            combo->addItem(QString::fromStdString(i.texto), QString::fromStdString(i.id));
    } catch (const std::exception& e) {
        dialogs::information(std::string(falha) + e.what());
    }
}

// A field's caption, the field its buddy.
QLabel* rotulo(const char* t, QWidget* pai, QWidget* campo) {
    auto* l = new QLabel(t, pai);
    l->setBuddy(campo);
    return l;
}

}  // namespace

Tf_clienteRapido::Tf_clienteRapido(QWidget* parent) : QDialog(parent) {
    setObjectName("f_clienteRapido");
    setWindowTitle("Varnel Sistemas  : Clientes");
    PageControl1 = named<QStackedWidget>("PageControl1", this);
    const auto pagina = [this](QWidget*& p, const char* nome) {
        p = named<QWidget>(nome, PageControl1);
        PageControl1->addWidget(p);
    };
    pagina(tbInicio, "tbInicio");
    pagina(tbExistente, "tbExistente");
    pagina(tbCadastro, "tbCadastro");
    pagina(tbClassificacao, "tbClassificacao");
    MontarPaginaInicio();
    MontarPaginaExistente();
    MontarPaginaCadastro();
    MontarPaginaClassificacao();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    for (QPushButton* b :
         {btConfirma, btNovo, btVoltarExistente, btSalvar, btVoltarCadastro, btOkClassificacao})
        b->setAutoDefault(false);

    LigarAcoes();

    ckCashBack->setVisible(startup::Sessao().CashbackAtivo());
    MostrarPagina(tbInicio);
}

// The phone page: country, phone number and "Buscar".
void Tf_clienteRapido::MontarPaginaInicio() {
    // Phone page.
    RxDBLookupCombo1 = named<QComboBox>("RxDBLookupCombo1", tbInicio);
    EdtWhatsApp = named<QLineEdit>("EdtWhatsApp", tbInicio);
    btBuscar = named<QToolButton>("btBuscar", tbInicio);
    btBuscar->setText("Buscar");
    ckIgnoreWhatsApp = named<QCheckBox>("ckIgnoreWhatsApp", "Ignorar Verificação de WhatsApp", tbInicio);
    ckIgnoreWhatsApp->hide();
    {
        auto* g = new QGridLayout(tbInicio);
        g->addWidget(rotulo("Pais", tbInicio, RxDBLookupCombo1), 0, 0);
        g->addWidget(RxDBLookupCombo1, 1, 0);
        g->addWidget(rotulo("Informe Telefone", tbInicio, EdtWhatsApp), 0, 1);
        g->addWidget(EdtWhatsApp, 1, 1);
        g->addWidget(btBuscar, 1, 2);
        g->addWidget(ckIgnoreWhatsApp, 2, 0, 1, 3);
        g->setColumnStretch(1, 1);
        g->setRowStretch(3, 1);
    }
}

// The page of the customers already registered with that phone.
void Tf_clienteRapido::MontarPaginaExistente() {
    // Existing page.
    platform::table::DefinirColunas(qExistente, kExistentes);
    gridExistente = platform::ui::MontarGradeLista(tbExistente, "gridExistente", qExistente, kExistentes);
    btConfirma = named<QPushButton>("btConfirma", "&Confirma", tbExistente);
    btNovo = named<QPushButton>("btNovo", "&Novo", tbExistente);
    btVoltarExistente = named<QPushButton>("btVoltarExistente", "&Voltar", tbExistente);
    {
        auto* v = new QVBoxLayout(tbExistente);
        v->addWidget(gridExistente, 1);
        auto* botoes = new QHBoxLayout;
        botoes->addStretch(1);
        for (QPushButton* b : {btConfirma, btNovo, btVoltarExistente})
            botoes->addWidget(b);
        v->addLayout(botoes);
    }
}

// The registration page of a new customer, its fields in the order they are typed.
void Tf_clienteRapido::MontarPaginaCadastro() {
    // Registration page.
    QWidget* c = tbCadastro;
    edtNome = named<QLineEdit>("edtNome", c);
    edtApelido = named<QLineEdit>("edtApelido", c);
    edtCPF = named<QLineEdit>("edtCPF", c);
    edtNascimento = named<QLineEdit>("edtNascimento", c);
    // Day, month and year, each digit optional (a birthday may go without its year).
    edtNascimento->setInputMask("00/00/0000");
    rxSegmento = named<QComboBox>("rxSegmento", c);
    edtClassificacao = named<QLineEdit>("edtClassificacao", c);
    edtClassificacao->setReadOnly(true);
    btClassificacao = named<QToolButton>("btClassificacao", c);
    btClassificacao->setText("...");
    edtEmail = named<QLineEdit>("edtEmail", c);
    lblWhatsApp = named<QLabel>("lblWhatsApp", c);
    imgWhats = named<QLabel>("imgWhats", "WhatsApp", c);
    imgPhone = named<QLabel>("imgPhone", "Telefone", c);
    imgPhone->hide();
    edIdentificacao = named<QLineEdit>("edIdentificacao", "CASA", c);
    edtEndereco = named<QLineEdit>("edtEndereco", c);
    edtNumero = named<QLineEdit>("edtNumero", c);
    edtComplemento = named<QLineEdit>("edtComplemento", c);
    edtBairro = named<QLineEdit>("edtBairro", c);
    // The city starts as the company's.
    startup::TSessao& sessao = startup::Sessao();
    sessao.EmpresaId();
    edtCidade = named<QLineEdit>("edtCidade", QString::fromStdString(maiusculas(sessao.EmpresaCidade)), c);
    edtCep = named<QLineEdit>("edtCep", c);
    ckCashBack = named<QCheckBox>("ckCashBack", "Participar CashBack", c);
    ckParticiparClube = named<QCheckBox>("ckParticiparClube", "Participar Clube", c);
    btSalvar = named<QPushButton>("btSalvar", "&Salvar", c);
    btVoltarCadastro = named<QPushButton>("btVoltarCadastro", "&Voltar", c);
    for (QLineEdit* e :
         {edtNome, edtApelido, edIdentificacao, edtEndereco, edtComplemento, edtBairro, edtCidade})
        emMaiusculas(e);
    {
        auto* g = new QGridLayout(c);
        int linha = 0;
        const auto par = [&](const char* t, QWidget* campo, int coluna, int largura = 1) {
            g->addWidget(rotulo(t, c, campo), linha, coluna, 1, largura);
            g->addWidget(campo, linha + 1, coluna, 1, largura);
        };
        par("Nome", edtNome, 0, 3);
        par("Apelido", edtApelido, 3);
        linha += 2;
        par("CPF (não obrigatorio)", edtCPF, 0);
        par("Nascimento", edtNascimento, 1);
        par("Segmento", rxSegmento, 2);
        auto* classificacao = new QHBoxLayout;
        classificacao->addWidget(edtClassificacao, 1);
        classificacao->addWidget(btClassificacao);
        g->addWidget(rotulo("Classificação", c, edtClassificacao), linha, 3);
        g->addLayout(classificacao, linha + 1, 3);
        linha += 2;
        par("E-mail", edtEmail, 0, 2);
        auto* fone = new QHBoxLayout;
        fone->addWidget(imgWhats);
        fone->addWidget(imgPhone);
        fone->addWidget(lblWhatsApp, 1);
        g->addLayout(fone, linha + 1, 2, 1, 2);
        linha += 2;
        par("Identificação", edIdentificacao, 0);
        par("Endereço", edtEndereco, 1, 2);
        par("Numero", edtNumero, 3);
        linha += 2;
        par("Complemento", edtComplemento, 0);
        par("Bairro", edtBairro, 1);
        par("Cidade", edtCidade, 2);
        par("Cep", edtCep, 3);
        linha += 2;
        g->addWidget(ckCashBack, linha, 0);
        g->addWidget(ckParticiparClube, linha, 1);
        auto* botoes = new QHBoxLayout;
        botoes->addStretch(1);
        botoes->addWidget(btSalvar);
        botoes->addWidget(btVoltarCadastro);
        g->addLayout(botoes, linha + 1, 0, 1, 4);
        g->setRowStretch(linha + 2, 1);
        for (int i = 0; i < 4; ++i)
            g->setColumnStretch(i, 1);
    }
    // Tab follows the form as it shows: the classification by its "..." (the list it opens gives
    // the field its text), then the address, the boxes and the buttons, and back to the name.
    edtClassificacao->setFocusPolicy(Qt::ClickFocus);
    platform::ui::ordemTab({edtNome, edtApelido, edtCPF, edtNascimento, rxSegmento, btClassificacao, edtEmail,
                            edIdentificacao, edtEndereco, edtNumero, edtComplemento, edtBairro, edtCidade,
                            edtCep, ckCashBack, ckParticiparClube, btSalvar, btVoltarCadastro});
}

// The page of the classifications to tick.
void Tf_clienteRapido::MontarPaginaClassificacao() {
    // Classification page.
    CheckListBox1 = named<QListWidget>("CheckListBox1", tbClassificacao);
    btOkClassificacao = named<QPushButton>("btOkClassificacao", "OK", tbClassificacao);
    {
        auto* v = new QVBoxLayout(tbClassificacao);
        v->addWidget(CheckListBox1, 1);
        v->addWidget(btOkClassificacao, 0, Qt::AlignRight);
    }
}

// Esc and F6, and what each button and field does.
void Tf_clienteRapido::LigarAcoes() {
    acFechar = platform::ui::windowAction(this, "acFechar", "Fechar", QKeySequence(Qt::Key_Escape),
                                          [this] { reject(); });
    acSalvar = platform::ui::windowAction(this, "acSalvar", "Salvar", QKeySequence(Qt::Key_F6),
                                          [this] { guard([this] { acSalvarExecute(); }); });

    const auto ligar = [this](auto* emissor, auto sinal, void (Tf_clienteRapido::*slot)()) {
        connect(emissor, sinal, this, [this, slot] { guard([this, slot] { (this->*slot)(); }); });
    };
    ligar(btBuscar, &QToolButton::clicked, &Tf_clienteRapido::btBuscarClick);
    ligar(EdtWhatsApp, &QLineEdit::returnPressed, &Tf_clienteRapido::btBuscarClick);
    ligar(btConfirma, &QPushButton::clicked, &Tf_clienteRapido::btConfirmaClick);
    ligar(btNovo, &QPushButton::clicked, &Tf_clienteRapido::btNovoClick);
    ligar(btVoltarExistente, &QPushButton::clicked, &Tf_clienteRapido::Voltar);
    ligar(btVoltarCadastro, &QPushButton::clicked, &Tf_clienteRapido::Voltar);
    ligar(btSalvar, &QPushButton::clicked, &Tf_clienteRapido::acSalvarExecute);
    ligar(edtNome, &QLineEdit::editingFinished, &Tf_clienteRapido::edtNomeExit);
    ligar(btClassificacao, &QToolButton::clicked, &Tf_clienteRapido::btClassificacaoClick);
    ligar(btOkClassificacao, &QPushButton::clicked, &Tf_clienteRapido::btOkClassificacaoClick);
}

Tf_clienteRapido::~Tf_clienteRapido() {
    gridExistente->setModel(nullptr);
    platform::ui::soltarModelos(this);
}

void Tf_clienteRapido::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (mostrada_) return;
    mostrada_ = true;
    guard([this] { FormShow(); });
}

void Tf_clienteRapido::FormShow() {
    setWindowTitle("Varnel Sistemas  : Clientes");
    for (QLineEdit* e : {edtNome, edtClassificacao, edtApelido, edtCPF, edtEmail, edtNascimento, EdtWhatsApp,
                         edtEndereco, edtBairro, edtNumero, edtComplemento})
        e->clear();
    qExistente.clear();
    CarregarListas();
    EdtWhatsApp->setFocus();
}

void Tf_clienteRapido::CarregarListas() {
    RxDBLookupCombo1->clear();
    carregarLista(RxDBLookupCombo1, &CodigosPais, "Get Codigo Pais:");
    RxDBLookupCombo1->setCurrentIndex(RxDBLookupCombo1->findData("55"));
    rxSegmento->clear();
    rxSegmento->addItem("", "-1");
    carregarLista(rxSegmento, &Segmentos, "Get Segmentos:");
    rxSegmento->setCurrentIndex(0);
    CheckListBox1->clear();
    try {
        for (const ItemLista& i : Carteiras()) {
            auto* item = new QListWidgetItem(QString::fromStdString(i.texto), CheckListBox1);
            item->setData(Qt::UserRole, QString::fromStdString(i.id));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    } catch (const std::exception& e) {
        dialogs::information(std::string("Get Classificacao:") + e.what());
    }
}

void Tf_clienteRapido::MostrarPagina(QWidget* pagina) {
    PageControl1->setCurrentWidget(pagina);
    const bool largo = pagina == tbCadastro;
    const int altura = pagina == tbCadastro ? 470 : pagina == tbInicio ? 200 : 340;
    resize(largo ? 990 : 520, altura);
    Centralizar();
}

void Tf_clienteRapido::Centralizar() {
    const QScreen* tela = screen();
    if (!tela) return;
    const QRect area = tela->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void Tf_clienteRapido::MostrarCadastro(bool whatsApp) {
    lblWhatsApp->setText(QString::fromStdString(FormatarTelefone(texto(EdtWhatsApp))));
    imgWhats->setVisible(whatsApp);
    imgPhone->setVisible(!whatsApp);
    MostrarPagina(tbCadastro);
    edtNome->setFocus();
}

void Tf_clienteRapido::btBuscarClick() {
    if (ckIgnoreWhatsApp->isChecked()) {
        MostrarCadastro(false);
        return;
    }
    TPessoa pessoa;
    const platform::json::Array achados = pessoa.BuscarPorTelefone(texto(EdtWhatsApp));
    if (!achados.empty()) {
        platform::json::Array linhas;
        for (const platform::json::Value& v : achados) {
            const platform::json::Object& a = v.asObject();
            platform::json::Object& o = linhas.addObject();
            o.put("id", a["id"]);
            o.put("nome", maiusculas(a["nome"].asString()));
            o.put("apelido", maiusculas(a["apelido"].asString()));
            o.put("cpf_cnpj", a["cpf_cnpj"]);
        }
        qExistente.clear();
        qExistente.loadJson(linhas);
        gridExistente->setCurrentIndex(gridExistente->model()->index(0, 0));
        MostrarPagina(tbExistente);
        gridExistente->setFocus();
        return;
    }
    // The number goes as typed after the country's code.
    const std::string numero = RxDBLookupCombo1->currentData().toString().toStdString() + texto(EdtWhatsApp);
    TPessoa verificacao;
    if (verificacao.ValidarWhatsApp(numero, &startup::TfrmWait::runWhileWaiting)) {
        MostrarCadastro(true);
        return;
    }
    ckIgnoreWhatsApp->show();
    dialogs::error("WhatsApp Invalido para prosseguir sem validar assinale a opção avançar sem validar");
}

void Tf_clienteRapido::btConfirmaClick() {
    const int linha = platform::ui::LinhaAtual(gridExistente, qExistente);
    if (linha < 0) return;
    IdExistente = qExistente.cell(linha, qExistente.fieldIndex("id")).asString();
    accept();
}

void Tf_clienteRapido::btNovoClick() {
    lblWhatsApp->setText(QString::fromStdString(FormatarTelefone(texto(EdtWhatsApp))));
    MostrarPagina(tbCadastro);
    edtNome->setFocus();
}

void Tf_clienteRapido::Voltar() {
    MostrarPagina(tbInicio);
    EdtWhatsApp->setFocus();
}

void Tf_clienteRapido::edtNomeExit() {
    if (platform::text::trimBlanks(texto(edtApelido)).empty()) edtApelido->setText(edtNome->text());
}

void Tf_clienteRapido::btClassificacaoClick() {
    MostrarPagina(tbClassificacao);
    CheckListBox1->setFocus();
    if (CheckListBox1->count() > 0 && CheckListBox1->currentRow() < 0) CheckListBox1->setCurrentRow(0);
}

void Tf_clienteRapido::btOkClassificacaoClick() {
    QStringList marcados;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked) marcados << CheckListBox1->item(i)->text();
    edtClassificacao->setText(marcados.join(", "));
    MostrarPagina(tbCadastro);
    edtEmail->setFocus();
}

void Tf_clienteRapido::acSalvarExecute() {
    // Only the registration page registers.
    if (PageControl1->currentWidget() != tbCadastro) return;
    if (startup::Sessao().ConfCanalVenda()) {
        const std::pair<QLineEdit*, const char*> obrigatorios[] = {
            {edIdentificacao, "Identificação do Endereço Obrigatorio"},
            {edtEndereco, "Endereço Obrigatorio"},
            {edtNumero, "Numero Predial Obrigatorio"},
            {edtBairro, "Bairro Obrigatorio"},
            {edtCidade, "Cidade Obrigatorio"}};
        for (const auto& [campo, mensagem] : obrigatorios)
            if (campo->text().trimmed().isEmpty()) {
                dialogs::information(mensagem);
                campo->setFocus();
                return;
            }
    }
    // A document, when typed, must be a valid CPF or CNPJ.
    if (!edtCPF->text().trimmed().isEmpty() && !startup::ValidarCpfCnpj(texto(edtCPF), true)) {
        edtCPF->setFocus();
        return;
    }

    TPessoa pessoa;
    pessoa.Tipo = 1;
    pessoa.Nome = texto(edtNome);
    pessoa.Apelido = texto(edtApelido);
    pessoa.CpfCnpj = texto(edtCPF);
    pessoa.Fone = texto(EdtWhatsApp);
    pessoa.CodigoPais = RxDBLookupCombo1->currentData().toString().toStdString();
    pessoa.Nascimento = texto(edtNascimento);
    pessoa.ProgramaCashback = ckCashBack->isChecked();
    pessoa.ClubeAtivacao = ckParticiparClube->isChecked();
    pessoa.SegmentoId =
        platform::text::parseWhole(rxSegmento->currentData().toString().toStdString()).value_or(0);
    if (pessoa.SegmentoId < 0) pessoa.SegmentoId = 0;
    pessoa.Enderecos.push_back({texto(edtEndereco), texto(edIdentificacao), texto(edtNumero),
                                texto(edtComplemento), texto(edtBairro), texto(edtCidade), texto(edtCep),
                                std::string()});
    switch (pessoa.Gravar(&startup::TfrmWait::runWhileWaiting)) {
        case ResultadoGravacao::Cadastrado:
            accept();
            break;
        case ResultadoGravacao::TelefoneExistente:
            // Nobody was registered: the window stays, unless the operator took a listed person.
            if (!pessoa.Id.empty()) {
                IdExistente = pessoa.Id;
                edtNome->clear();
                accept();
            }
            break;
        case ResultadoGravacao::NaoCadastrado:
            break;
    }
}

}  // namespace pdv::accounts
