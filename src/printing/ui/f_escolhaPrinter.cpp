/*
 * Asks which layout a sale document is printed in and whether it is previewed first, and keeps the
 * answer between runs. Escolher runs the window modally. On show, FormShow fills the controls from
 * conf.ini [default_print]. "Imprimir" stores the answer in Modelo and Visualizar, closes the
 * window and writes both keys back; Esc closes it and leaves Modelo at -1.
 */
#include "printing/ui/f_escolhaPrinter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/ui/drop_down_escape.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::printing {

namespace {

// A whole number in conf.ini; nullopt when the key is missing or holds anything else.
std::optional<int> inteiroConf(const startup::Setting& chave) {
    return platform::text::parseWhole<int>(startup::LerConf(chave));
}

// A Boolean in conf.ini: a non-zero whole number (this window writes "-1" and "0") or "true" in
// any case; anything else, or a missing key, is false.
bool booleanoConf(const startup::Setting& chave) {
    const std::string valor = startup::LerConf(chave);
    // The whole-number test comes first, so the "-1" this window writes reads as true; only text
    // that is not a whole number reaches the JSON Boolean rule.
    if (const auto n = platform::text::parseWhole<long long>(valor)) return *n != 0;
    return platform::json::Value(valor).asBoolean();
}

}  // namespace

Tf_escolhaPrinter::Tf_escolhaPrinter(QWidget* parent) : QDialog(parent) {
    setObjectName("f_escolhaPrinter");
    setWindowTitle("Tobrik Sistemas :: Escolha Impressora");

    Label1 = new QLabel("Modelo Relatorio", this);
    Label1->setObjectName("Label1");
    cbModelo = new QComboBox(this);
    cbModelo->setObjectName("cbModelo");
    // The item order is the index saved in [default_print] printer and returned as Modelo, so
    // reordering or inserting items changes what saved answers mean.
    cbModelo->addItems({"Cupom", "Matricial", "Laser"});
    Label1->setBuddy(cbModelo);
    clVisualizar = new QCheckBox("Visualizar", this);
    clVisualizar->setObjectName("clVisualizar");
    Button1 = new QPushButton("Imprimir", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(Label1);
    raiz->addWidget(cbModelo);
    raiz->addWidget(clVisualizar);
    auto* botoes = new QHBoxLayout();
    botoes->addStretch();
    botoes->addWidget(Button1);
    raiz->addLayout(botoes);

    // Esc triggers Action1, whose handler rejects the window and leaves Modelo at -1.
    Action1 = platform::ui::windowAction(this, "Action1", QString(), QKeySequence(Qt::Key_Escape));

    // activated is emitted only for the operator's pick, not for the setCurrentIndex in FormShow.
    connect(cbModelo, &QComboBox::activated, this,
            [this] { platform::ui::guard([this] { cbModeloSelect(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { Button1Click(); }); });
    connect(Action1, &QAction::triggered, this,
            [this] { platform::ui::guard([this] { Action1Execute(); }); });
    DropDownEscape::install(this);
}

void Tf_escolhaPrinter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    platform::ui::guard([this] { FormShow(); });
}

void Tf_escolhaPrinter::FormShow() {
    // The last answer; a missing or unreadable one, or an index not in the list, is "Cupom".
    int indice = inteiroConf(startup::setting("default_print", "printer")).value_or(0);
    if (indice < 0 || indice >= cbModelo->count()) indice = 0;
    cbModelo->setCurrentIndex(indice);
    clVisualizar->setChecked(booleanoConf(startup::setting("default_print", "visualizar")));
    Button1->setFocus();
}

void Tf_escolhaPrinter::cbModeloSelect() {
    clVisualizar->setEnabled(cbModelo->currentIndex() > 0);
}

void Tf_escolhaPrinter::Button1Click() {
    Modelo = cbModelo->currentIndex();
    // While "Visualizar" is disabled, Visualizar keeps its false default; the box's checked state
    // is still written to conf.ini below.
    if (clVisualizar->isEnabled()) Visualizar = clVisualizar->isChecked();
    // accept only hides the window and sets its result, and exec returns only after this handler
    // ends, so the two writes below still run.
    accept();
    startup::GravarConf(startup::setting("default_print", "printer"),
                        std::to_string(cbModelo->currentIndex()));
    startup::GravarConf(startup::setting("default_print", "visualizar"),
                        clVisualizar->isChecked() ? "-1" : "0");
}

void Tf_escolhaPrinter::Action1Execute() {
    reject();
}

std::pair<int, bool> Tf_escolhaPrinter::Escolher() {
    Tf_escolhaPrinter janela;
    // The result of exec is not used: a rejected window shows as Modelo still being -1.
    janela.exec();
    return {janela.Modelo, janela.Visualizar};
}

}  // namespace pdv::printing
