#include "accounts/ui/frmConfirmaCliente.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/text/ascii.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::accounts {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

namespace {

constexpr platform::table::CampoLista kColunas[] = {
    {"id", table::FieldType::Integer, "ID", 70},
    {"razao", table::FieldType::String, "Razão", 220},
    {"fantasia", table::FieldType::String, "Fantasia", 160},
    {"apelido", table::FieldType::String, "Apelido", 110},
};

}  // namespace

TfrmConfirmaCliente::TfrmConfirmaCliente(QWidget* parent) : QDialog(parent) {
    setObjectName("frmConfirmaCliente");
    setWindowTitle("Tobrik Sistemas :: Confirmar");
    platform::table::DefinirColunas(cdsCliente, kColunas);
    gridClientes = platform::ui::MontarGradeLista(this, "gridClientes", cdsCliente, kColunas);
    lblAviso = named<QLabel>(
        "lblAviso", "Ja possui cadatro relacionado a este telefone, para prosseguir preencha campo abaixo",
        this);
    lblAviso->setWordWrap(true);
    lblAvisoDuplicar =
        named<QLabel>("lblAvisoDuplicar", "Para Registrar um novo Cadastro com mesmo nome digite", this);
    lblDuplicar = named<QLabel>("lblDuplicar", "DUPLICAR", this);
    edtDuplicar = named<QLineEdit>("edtDuplicar", this);
    btConfirmar = named<QPushButton>("btConfirmar", "Confirmar", this);
    btConfirmar->setAutoDefault(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblAvisoDuplicar, lblDuplicar, edtDuplicar, btConfirmar})
        w->hide();

    Action1 = named<QAction>("Action1", "Fechar", this);
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Action1, &QAction::triggered, this, &QDialog::reject);
    acConfirmar = named<QAction>("acConfirmar", "Confirmar", this);
    acConfirmar->setShortcut(QKeySequence(Qt::Key_F6));
    acConfirmar->setEnabled(false);
    connect(acConfirmar, &QAction::triggered, this, [this] { guard([this] { acConfirmarExecute(); }); });
    connect(btConfirmar, &QPushButton::clicked, acConfirmar, &QAction::trigger);
    connect(acConfirmar, &QAction::changed, this,
            [this] { btConfirmar->setEnabled(acConfirmar->isEnabled()); });
    addActions({Action1, acConfirmar});
    connect(edtDuplicar, &QLineEdit::textChanged, this, [this] { edtDuplicarChange(); });

    auto* v = new QVBoxLayout(this);
    v->addWidget(gridClientes, 1);
    v->addWidget(lblAviso);
    v->addWidget(lblAvisoDuplicar);
    auto* linha = new QHBoxLayout;
    linha->addWidget(lblDuplicar);
    linha->addWidget(edtDuplicar, 1);
    linha->addWidget(btConfirmar);
    v->addLayout(linha);
    resize(640, 320);
}

TfrmConfirmaCliente::~TfrmConfirmaCliente() {
    gridClientes->setModel(nullptr);
    platform::ui::soltarModelos(this);
}

void TfrmConfirmaCliente::Preencher(const platform::json::Array& lista) {
    platform::json::Array linhas;
    for (const platform::json::Value& v : lista) {
        const platform::json::Object& p = v.asObject();
        platform::json::Object& o = linhas.addObject();
        o.put("id", p["id"]);
        o.put("razao", p["nome"]);
        o.put("fantasia", p["fantasia"]);
        o.put("apelido", p["apelido"]);
    }
    cdsCliente.clear();
    cdsCliente.loadJson(linhas);
    if (!cdsCliente.isEmpty()) gridClientes->setCurrentIndex(gridClientes->model()->index(0, 0));
}

void TfrmConfirmaCliente::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The text field is hidden: the list takes the focus.
    if (edtDuplicar->isVisible())
        edtDuplicar->setFocus();
    else
        gridClientes->setFocus();
}

void TfrmConfirmaCliente::edtDuplicarChange() {
    const std::string t =
        platform::text::toLowerAscii(platform::text::trimBlanks(edtDuplicar->text().toStdString()));
    acConfirmar->setEnabled(t == "duplicar");
}

void TfrmConfirmaCliente::acConfirmarExecute() {
    Confirmado = true;
    accept();
}

std::optional<std::string> TfrmConfirmaCliente::Executar(const platform::json::Array& lista) {
    TfrmConfirmaCliente dialogo(QApplication::activeWindow());
    dialogo.Preencher(lista);
    dialogo.exec();
    const int linha = platform::ui::LinhaAtual(dialogo.gridClientes, dialogo.cdsCliente);
    if (!dialogo.Confirmado || linha < 0) return std::nullopt;
    return dialogo.cdsCliente.cell(linha, dialogo.cdsCliente.fieldIndex("id")).asString();
}

}  // namespace pdv::accounts
