#include "accounts/ui/frmEndereco.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "accounts/enderecos_cliente.h"
#include "accounts/ui/frmEnderecoFind.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;

namespace {

std::string texto(const QLineEdit* e) {
    return e->text().toStdString();
}

QString aparado(const std::string& s) {
    return QString::fromStdString(std::string(platform::text::trimBlanks(s)));
}

}  // namespace

TfrmEndereco::TfrmEndereco(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEndereco");
    setWindowTitle("Tobrik Sistemas :: Endereço");
    auto* g = new QGridLayout(this);
    int linha = 0;
    const auto campo = [&](QLineEdit*& e, const char* nome, const char* rotulo, int coluna, int largura = 1,
                           QToolButton** botao = nullptr, const char* nomeBotao = nullptr) {
        e = named<QLineEdit>(nome, this);
        auto* l = new QLabel(rotulo, this);
        l->setBuddy(e);
        g->addWidget(l, linha, coluna, 1, largura);
        if (botao) {
            *botao = named<QToolButton>(nomeBotao, this);
            (*botao)->setText("...");
            auto* h = new QHBoxLayout;
            h->addWidget(e, 1);
            h->addWidget(*botao);
            g->addLayout(h, linha + 1, coluna, 1, largura);
        } else {
            g->addWidget(e, linha + 1, coluna, 1, largura);
        }
    };
    campo(edtCep, "edtCep", "Cep", 0, 1, &btCep, "btCep");
    campo(edtEndereco, "edtEndereco", "Endereço", 1, 2, &btBuscarEndereco, "btBuscarEndereco");
    campo(edtNumero, "edtNumero", "Numero", 3);
    linha += 2;
    campo(edtComplemento, "edtComplemento", "Complemento", 0, 2);
    campo(edtBairro, "edtBairro", "Bairro", 2, 2);
    linha += 2;
    campo(edtCidade, "edtCidade", "Cidade", 0, 2);
    campo(edtUF, "edtUF", "UF", 2);
    campo(edtIBGE, "edtIBGE", "IBGE", 3);
    linha += 2;
    campo(edtPais, "edtPais", "Pais", 0);
    campo(edtTipoEndereco, "edtTipoEndereco", "Tipo Endereço", 1);
    edtTipoEndereco->setText("Residencia");
    ckPrincipal = named<QCheckBox>("ckPrincipal", "Endereço Principal", this);
    g->addWidget(ckPrincipal, linha + 1, 2);
    btGravar = named<QPushButton>("btGravar", "Gravar(F6)", this);
    btGravar->setAutoDefault(false);
    g->addWidget(btGravar, linha + 1, 3);
    for (int i = 0; i < 4; ++i)
        g->setColumnStretch(i, 1);
    // Only the CEP lookup and the street finder fill these.
    for (QLineEdit* e : {edtCidade, edtUF, edtIBGE}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    for (QLineEdit* e : {edtCep, edtEndereco, edtNumero, edtBairro, edtTipoEndereco})
        e->setStyleSheet("QLineEdit { background-color: #E7B1B1; }");
    for (QToolButton* b : {btCep, btBuscarEndereco})
        b->setFocusPolicy(Qt::NoFocus);
    platform::ui::ordemTab({edtCep, edtEndereco, edtNumero, edtComplemento, edtBairro, edtPais,
                            edtTipoEndereco, ckPrincipal, btGravar});
    edtCep->installEventFilter(this);
    resize(760, 280);

    acGravar = named<QAction>("acGravar", "Gravar(F6)", this);
    acGravar->setShortcut(QKeySequence(Qt::Key_F6));
    connect(acGravar, &QAction::triggered, this, [this] { guard([this] { acGravarExecute(); }); });
    acSair = named<QAction>("acSair", "Sair", this);
    acSair->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(acSair, &QAction::triggered, this, &QDialog::reject);
    addActions({acGravar, acSair});
    connect(btGravar, &QPushButton::clicked, acGravar, &QAction::trigger);
    connect(btCep, &QToolButton::clicked, this, [this] { guard([this] { ConsultarCepClick(); }); });
    connect(btBuscarEndereco, &QToolButton::clicked, this,
            [this] { guard([this] { btBuscarEnderecoClick(); }); });
}

std::optional<sale::EnderecoCadastrado> TfrmEndereco::Executar(int64_t clienteId) {
    TfrmEndereco janela(QApplication::activeWindow());
    janela.PessoaId = std::to_string(clienteId);
    if (const QScreen* tela = janela.screen()) {
        const QRect area = tela->availableGeometry();
        janela.move(area.center() - janela.rect().center());
    }
    janela.exec();
    if (janela.EnderecoId <= 0) return std::nullopt;
    return sale::EnderecoCadastrado{janela.EnderecoId,       texto(janela.edtEndereco),
                                    texto(janela.edtNumero), texto(janela.edtBairro),
                                    texto(janela.edtCidade), texto(janela.edtUF)};
}

void TfrmEndereco::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    edtCep->setFocus();
}

bool TfrmEndereco::eventFilter(QObject* o, QEvent* e) {
    if (o == edtCep && e->type() == QEvent::FocusIn) guard([this] { edtCepEnter(); });
    if (o == edtCep && e->type() == QEvent::FocusOut) guard([this] { edtCepExit(); });
    return QDialog::eventFilter(o, e);
}

void TfrmEndereco::edtCepEnter() {
    if (consultando_) return;
    const std::string digitos = startup::ApenasDigitos(texto(edtCep));
    edtCep->setText(QString::fromStdString(digitos));
    CepAnterior = digitos;
}

void TfrmEndereco::edtCepExit() {
    if (consultando_ || platform::text::trimBlanks(texto(edtCep)).empty()) return;
    const std::string digitos = startup::ApenasDigitos(texto(edtCep));
    if (digitos != CepAnterior) ConsultarCepClick();
    // Eight digits show as 00000-000; anything else stays as typed.
    if (digitos.size() == 8)
        edtCep->setText(QString::fromStdString(digitos.substr(0, 5) + "-" + digitos.substr(5)));
}

void TfrmEndereco::ConsultarCepClick() {
    consultando_ = true;
    struct Fim {
        TfrmEndereco* j;
        ~Fim() {
            j->consultando_ = false;
            j->edtNumero->setFocus();
        }
    } fim{this};
    CepAnterior = startup::ApenasDigitos(texto(edtCep));
    const std::optional<EnderecoCep> achado =
        ConsultarCep(texto(edtCep), &startup::TfrmWait::runWhileWaiting);
    if (!achado) return;
    edtEndereco->setText(QString::fromStdString(achado->endereco));
    edtComplemento->setText(QString::fromStdString(achado->complemento));
    edtBairro->setText(QString::fromStdString(achado->bairro));
    edtCidade->setText(QString::fromStdString(achado->cidade));
    edtUF->setText(QString::fromStdString(achado->uf));
    edtIBGE->setText(QString::fromStdString(achado->ibge));
    edtPais->setText(QString::fromStdString(achado->pais));
}

void TfrmEndereco::btBuscarEnderecoClick() {
    startup::TSessao& sessao = startup::Sessao();
    sessao.EmpresaId();
    std::optional<platform::json::Object> linha =
        TfrmEnderecoFind::Escolher(sessao.EmpresaCidade, sessao.EmpresaUf);
    if (!linha) return;
    platform::json::Object& l = *linha;
    edtCep->setText(QString::fromStdString(l.str("cep")));
    CepAnterior = startup::ApenasDigitos(l.str("cep"));
    edtUF->setText(aparado(l.str("uf")));
    edtCidade->setText(aparado(l.str("cidade")));
    edtEndereco->setText(aparado(l.str("endereco")));
    edtBairro->setText(aparado(l.str("bairro")));
    edtIBGE->setText(aparado(l.str("ibge")));
    edtPais->setText(aparado(l.str("pais")));
    if (!aparado(l.str("complemento")).isEmpty()) edtComplemento->setText(aparado(l.str("complemento")));
    edtNumero->setFocus();
}

void TfrmEndereco::acGravarExecute() {
    NovoEndereco e;
    e.cep = texto(edtCep);
    e.endereco = texto(edtEndereco);
    e.numero = texto(edtNumero);
    e.complemento = texto(edtComplemento);
    e.cidade = texto(edtCidade);
    e.uf = texto(edtUF);
    e.bairro = texto(edtBairro);
    e.ibge = texto(edtIBGE);
    e.tipo = texto(edtTipoEndereco);
    e.pais = texto(edtPais);
    e.principal = ckPrincipal->isChecked();
    const int64_t id = GravarEnderecoCliente(PessoaId, e, &startup::TfrmWait::runWhileWaiting);
    if (id <= 0) return;
    EnderecoId = id;
    platform::dialogs::information("Endereço Incluido com sucesso(" + std::to_string(id) + ")");
    accept();
}

}  // namespace pdv::accounts
