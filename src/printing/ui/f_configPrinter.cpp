/*
 * A modal settings dialog for the receipt printer and the terminal options. The constructor builds
 * the widgets in four steps and then wires the actions. Each time the dialog is shown, FormShow
 * fills the model and code-page lists, searches the ports, loads the session's configuration into
 * config_ and triggers ac_loadConfig, which copies it into the controls. ConfigDaTela goes the
 * other way, laying the controls' values over a copy of config_. The test print uses that object
 * as it is, and Gravar writes it into the session and saves it. CamposNumericos and CamposMarcados
 * are the control-to-member tables shared by loading and saving.
 */
#include "printing/ui/f_configPrinter.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

#include <algorithm>
#include <filesystem>

#include "platform/dialogs/dialogs.h"
#include "platform/escpos/escpos.h"
#include "platform/escpos/ports.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/ui/drop_down_escape.h"
#include "printing/ui/frConfiguraSerial.h"
#include "startup/session/configuracao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"

namespace pdv::printing {

namespace json = platform::json;

namespace {

template <class F>
auto guardado(F f) {
    // The callable is copied into the lambda, and every slot built with this runs its handler
    // through platform::ui::guard.
    return [f] { platform::ui::guard(f); };
}

// A number control offering its option's range of the settings table, the range the session
// keeps a value read from conf.ini to.
QSpinBox* spin(QWidget* pai, const char* nome, const startup::Setting& opcao) {
    auto* s = new QSpinBox(pai);
    s->setObjectName(nome);
    // The setting's limits are cast to int and become the box's range.
    s->setRange(static_cast<int>(opcao.minimum), static_cast<int>(opcao.maximum));
    return s;
}

QCheckBox* check(QWidget* pai, const char* nome, const char* texto) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), pai);
    c->setObjectName(nome);
    return c;
}

QComboBox* lista(QWidget* pai, const char* nome, const QStringList& itens) {
    auto* c = new QComboBox(pai);
    c->setObjectName(nome);
    c->addItems(itens);
    return c;
}

QLabel* rotulo(const char* texto, QWidget* controle) {
    auto* l = new QLabel(QString::fromUtf8(texto));
    // Qt's buddy link sends the label's mnemonic to the control. The label has no parent yet; the
    // layout that receives it takes it over.
    l->setBuddy(controle);
    return l;
}

int limitado(int64_t v) {
    // A 64-bit setting is first clamped to the int range, and setValue then clamps it again to the
    // box's own range. For example, 5000000000 becomes INT32_MAX and then the box's maximum.
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// "Configuração" does nothing when its empty area is clicked; the filter tells the window.
class CliqueNoGrupo : public QObject {
  public:
    CliqueNoGrupo(QObject* pai, std::function<void()> aoClicar)
        : QObject(pai), aoClicar_(std::move(aoClicar)) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The callback runs on every mouse release, and returning false lets the group box still
        // handle the event.
        if (e->type() == QEvent::MouseButtonRelease) aoClicar_();
        return false;
    }

  private:
    std::function<void()> aoClicar_;
};

}  // namespace

Tf_configPrinter::Tf_configPrinter(QWidget* parent) : QDialog(parent) {
    setObjectName("f_configPrinter");
    setWindowTitle("Tobrik Sistemas :: Configurar Impressoras ");

    // gbConfiguracao must exist before montarDisposicao places it. ligarAcoes comes last because
    // it connects every widget and installs the drop-down filter on combo boxes that already
    // exist.
    montarImpressora();
    QGridLayout* grupos = montarGrupos();
    QFormLayout* terminal = montarTerminal();
    montarDisposicao(grupos, terminal);
    ligarAcoes();
}

// The receipt printer's group: model, port, spacing, paper cut, tags, log, code page, report.
void Tf_configPrinter::montarImpressora() {
    // Receipt printer.
    gbConfiguracao = new QGroupBox(QString::fromUtf8("Configuração"), this);
    gbConfiguracao->setObjectName("gbConfiguracao");
    // Both lists start empty and are refilled by FormShow every time the dialog is shown.
    cbxModelo = lista(gbConfiguracao, "cbxModelo", {});
    cbxPorta = lista(gbConfiguracao, "cbxPorta", {});
    // The box is editable so a port that was not detected can be typed in. Its text is saved as it
    // is.
    cbxPorta->setEditable(true);
    // Wide enough for a device or file path.
    cbxPorta->setMinimumContentsLength(40);
    cbxPorta->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btSearchPorts = new QPushButton("Procurar", gbConfiguracao);
    btSearchPorts->setObjectName("btSearchPorts");
    btSearchPorts->setToolTip("Procurar Impressoras USB");
    btSerial = new QPushButton("Serial", gbConfiguracao);
    btSerial->setObjectName("btSerial");
    // Each number box takes its range from the session's settings table, the same range applied to
    // a value read from conf.ini.
    seColunas = spin(gbConfiguracao, "seColunas", startup::setting("PosPrinter", "Colunas"));
    seEspLinhas = spin(gbConfiguracao, "seEspLinhas", startup::setting("PosPrinter", "EspacoEntreLinhas"));
    seLinhasBuffer = spin(gbConfiguracao, "seLinhasBuffer", startup::setting("PosPrinter", "LinhasBuffer"));
    seLinhasPular = spin(gbConfiguracao, "seLinhasPular", startup::setting("PosPrinter", "LinhasPular"));
    cbCortarPapel = check(gbConfiguracao, "cbCortarPapel", "Cortar Papel");
    cbControlePorta = check(gbConfiguracao, "cbControlePorta", "Controle Porta");
    cbTraduzirTags = check(gbConfiguracao, "cbTraduzirTags", "TraduzirTags");
    cbTraduzirTags->setToolTip(QString::fromUtf8("Traduz as Tags de Formatação e Cod.Barras"));
    cbIgnorarTags = check(gbConfiguracao, "cbIgnorarTags", "IgnorarTags");
    cbIgnorarTags->setToolTip(QString::fromUtf8("Não processa as Tags, imprime-as como texto normal"));
    edLog = new QLineEdit(gbConfiguracao);
    edLog->setObjectName("edLog");
    edLog->setToolTip("Arquivo de Log para gravar os comandos enviados e recebidos");
    SbArqLog = new QToolButton(gbConfiguracao);
    SbArqLog->setObjectName("SbArqLog");
    SbArqLog->setText("...");
    SbArqLog->setToolTip("Abre Arquivo de Log");
    cbxPagCodigo = lista(gbConfiguracao, "cbxPagCodigo", {});
    cbxPagCodigo->setToolTip(QString::fromUtf8("Pagina de código usada pela Impressora POS"));
    // Index 0 is saved as printDireto = true, any other index as false.
    cbTipoImpressao = lista(gbConfiguracao, "cbTipoImpressao", {"Imprimir Direto", "Escolher Relatorio"});
    // Index 2 is the only choice that enables cbReport (see cbModeloClick).
    cbModelo = lista(gbConfiguracao, "cbModelo", {"Cupom", "Matricial", "Espelhado", "A4"});
    cbReport = lista(gbConfiguracao, "cbReport", {"Default", "Krano"});

    auto* impressora = new QGridLayout(gbConfiguracao);
    // The port box has the whole width; its buttons go below it.
    auto* porta = new QVBoxLayout();
    auto* botoesPorta = new QHBoxLayout();
    botoesPorta->addWidget(btSearchPorts);
    botoesPorta->addWidget(btSerial);
    botoesPorta->addStretch();
    porta->addWidget(cbxPorta);
    porta->addLayout(botoesPorta);
    impressora->addWidget(rotulo("Modelo", cbxModelo), 0, 0);
    impressora->addWidget(cbxModelo, 0, 1, 1, 3);
    // The label is aligned to the top of its cell, beside the port box, while the buttons below it
    // share the same cell.
    impressora->addWidget(rotulo("Porta", cbxPorta), 1, 0, Qt::AlignTop);
    impressora->addLayout(porta, 1, 1, 1, 3);
    impressora->addWidget(rotulo("Colunas", seColunas), 2, 0);
    impressora->addWidget(seColunas, 2, 1);
    impressora->addWidget(rotulo("Espaços", seEspLinhas), 2, 2);
    impressora->addWidget(seEspLinhas, 2, 3);
    impressora->addWidget(rotulo("Buffer", seLinhasBuffer), 3, 0);
    impressora->addWidget(seLinhasBuffer, 3, 1);
    impressora->addWidget(rotulo("Pular", seLinhasPular), 3, 2);
    impressora->addWidget(seLinhasPular, 3, 3);
    impressora->addWidget(cbCortarPapel, 4, 0, 1, 2);
    impressora->addWidget(cbControlePorta, 4, 2, 1, 2);
    impressora->addWidget(cbTraduzirTags, 5, 0, 1, 2);
    impressora->addWidget(cbIgnorarTags, 5, 2, 1, 2);
    auto* log = new QHBoxLayout();
    log->addWidget(edLog, 1);
    log->addWidget(SbArqLog);
    impressora->addWidget(rotulo("Arq.Log:", edLog), 6, 0);
    impressora->addLayout(log, 6, 1, 1, 3);
    impressora->addWidget(rotulo("Pag.codigo", cbxPagCodigo), 7, 0);
    impressora->addWidget(cbxPagCodigo, 7, 1, 1, 3);
    impressora->addWidget(rotulo("Comunicação", cbTipoImpressao), 8, 0);
    impressora->addWidget(cbTipoImpressao, 8, 1, 1, 3);
    impressora->addWidget(rotulo("Tipo Impressão", cbModelo), 9, 0);
    impressora->addWidget(cbModelo, 9, 1, 1, 3);
    impressora->addWidget(rotulo("Modelo Relatorio", cbReport), 10, 0);
    impressora->addWidget(cbReport, 10, 1, 1, 3);
}

// The bar code, QR code, logo and drawer groups, two by two.
QGridLayout* Tf_configPrinter::montarGrupos() {
    // Bar codes, QR codes, logo, drawer.
    auto* barras = new QGroupBox("Cod.Barras", this);
    // Each group is filled from its own section of the settings table, one member for each box.
    seBarrasLargura = spin(barras, "seBarrasLargura", startup::setting("Barras", "Largura"));
    seBarrasAltura = spin(barras, "seBarrasAltura", startup::setting("Barras", "Altura"));
    cbHRI = check(barras, "cbHRI", "Exibe Numero");
    auto* barrasCampos = new QFormLayout(barras);
    barrasCampos->addRow(rotulo("Largura", seBarrasLargura), seBarrasLargura);
    barrasCampos->addRow(rotulo("Altura", seBarrasAltura), seBarrasAltura);
    barrasCampos->addRow(cbHRI);

    auto* qrcode = new QGroupBox("QRCode", this);
    seQRCodeTipo = spin(qrcode, "seQRCodeTipo", startup::setting("QRCode", "Tipo"));
    seQRCodeLarguraModulo =
        spin(qrcode, "seQRCodeLarguraModulo", startup::setting("QRCode", "LarguraModulo"));
    seQRCodeErrorLevel = spin(qrcode, "seQRCodeErrorLevel", startup::setting("QRCode", "ErrorLevel"));
    auto* qrCampos = new QFormLayout(qrcode);
    qrCampos->addRow(rotulo("Tipo", seQRCodeTipo), seQRCodeTipo);
    qrCampos->addRow(rotulo("Largura", seQRCodeLarguraModulo), seQRCodeLarguraModulo);
    qrCampos->addRow(rotulo("ErrorLevel", seQRCodeErrorLevel), seQRCodeErrorLevel);

    auto* logo = new QGroupBox("LogoTipo", this);
    seLogoKC1 = spin(logo, "seLogoKC1", startup::setting("Logo", "KC1"));
    seLogoKC2 = spin(logo, "seLogoKC2", startup::setting("Logo", "KC2"));
    seLogoFatorX = spin(logo, "seLogoFatorX", startup::setting("Logo", "FatorX"));
    seLogoFatorY = spin(logo, "seLogoFatorY", startup::setting("Logo", "FatorY"));
    auto* logoCampos = new QFormLayout(logo);
    logoCampos->addRow(rotulo("KC1", seLogoKC1), seLogoKC1);
    logoCampos->addRow(rotulo("KC2", seLogoKC2), seLogoKC2);
    logoCampos->addRow(rotulo("FatorX", seLogoFatorX), seLogoFatorX);
    logoCampos->addRow(rotulo("FatorY", seLogoFatorY), seLogoFatorY);

    auto* gaveta = new QGroupBox("Gaveta", this);
    seGavetaNum = spin(gaveta, "seGavetaNum", startup::setting("Gaveta", "Numero"));
    seGavetaTempoON = spin(gaveta, "seGavetaTempoON", startup::setting("Gaveta", "TempoOn"));
    seGavetaTempoOFF = spin(gaveta, "seGavetaTempoOFF", startup::setting("Gaveta", "TempoOff"));
    cbGavetaSinalInvertido = check(gaveta, "cbGavetaSinalInvertido", "Invertido");
    auto* gavetaCampos = new QFormLayout(gaveta);
    gavetaCampos->addRow(rotulo("Gaveta", seGavetaNum), seGavetaNum);
    gavetaCampos->addRow(rotulo("ON", seGavetaTempoON), seGavetaTempoON);
    gavetaCampos->addRow(rotulo("OFF", seGavetaTempoOFF), seGavetaTempoOFF);
    gavetaCampos->addRow(cbGavetaSinalInvertido);

    auto* grupos = new QGridLayout();
    grupos->addWidget(barras, 0, 0);
    grupos->addWidget(qrcode, 0, 1);
    grupos->addWidget(logo, 1, 0);
    grupos->addWidget(gaveta, 1, 1);
    return grupos;
}

// The terminal's own options: window mode, SAT/MFE, item history, delivery, default seller.
QFormLayout* Tf_configPrinter::montarTerminal() {
    // Terminal options.
    cbJanela = lista(this, "cbJanela", {"Default", "Maximizado", "Full Screen(Normal)"});
    ckSatMFE = check(this, "ckSatMFE", "Ativar Sat/MFE");
    edtHostAPISat = new QLineEdit(this);
    edtHostAPISat->setObjectName("edtHostAPISat");
    // The host field stays disabled until ckSatMFE is checked; ckSatMFEChange keeps the two in
    // step.
    edtHostAPISat->setEnabled(false);
    ckHistoricoItens = check(this, "ckHistoricoItens", "Manter Historico Itens Ao Buscar produtos");
    ckDelivery = check(this, "ckDelivery", "Requisitar Delivery");
    ckVendedorDefault = check(this, "ckVendedorDefault", "Definir Usuario Logado como Vendedor/Atendente");
    auto* terminal = new QFormLayout();
    terminal->addRow(rotulo("Abertura Janelas", cbJanela), cbJanela);
    terminal->addRow(ckSatMFE);
    terminal->addRow(rotulo("Servidor Sat (informar apenas IP sem barras)", edtHostAPISat), edtHostAPISat);
    terminal->addRow(ckHistoricoItens);
    terminal->addRow(ckDelivery);
    terminal->addRow(ckVendedorDefault);
    return terminal;
}

// The buttons, and the printer on the left beside the groups and the options on the right.
void Tf_configPrinter::montarDisposicao(QGridLayout* grupos, QFormLayout* terminal) {
    btImprimirTeste = new QPushButton("Imprimir Teste", this);
    btImprimirTeste->setObjectName("btImprimirTeste");
    // Button1 is the save button. It only triggers ac_gravar, so the F6 shortcut and the click run
    // the same code.
    Button1 = new QPushButton("Gravar", this);
    Button1->setObjectName("Button1");
    btSair = new QPushButton("Sair", this);
    btSair->setObjectName("btSair");

    auto* raiz = new QHBoxLayout(this);
    auto* esquerda = new QVBoxLayout();
    esquerda->addWidget(gbConfiguracao);
    esquerda->addStretch();
    auto* direita = new QVBoxLayout();
    direita->addLayout(grupos);
    direita->addLayout(terminal);
    direita->addStretch();
    auto* botoes = new QHBoxLayout();
    botoes->addWidget(btImprimirTeste);
    botoes->addStretch();
    botoes->addWidget(Button1);
    botoes->addWidget(btSair);
    direita->addLayout(botoes);
    // Both halves get equal stretch, so they share the extra width.
    raiz->addLayout(esquerda, 1);
    raiz->addLayout(direita, 1);
}

// The shortcuts and what each button and box does.
void Tf_configPrinter::ligarAcoes() {
    // Actions.
    ac_loadConfig = new QAction(this);
    ac_loadConfig->setObjectName("ac_loadConfig");
    // ac_loadConfig has no shortcut. It runs only when FormShow triggers it, after config_ has
    // been replaced.
    connect(ac_loadConfig, &QAction::triggered, this, guardado([this] { ac_loadConfigExecute(); }));
    // F6 saves, and Esc rejects the dialog. Esc pressed in an open drop-down list is claimed by
    // DropDownEscape instead.
    ac_gravar = platform::ui::windowAction(this, "ac_gravar", "Gravar", QKeySequence(Qt::Key_F6),
                                           guardado([this] { ac_gravarExecute(); }));
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", QKeySequence(Qt::Key_Escape),
                                         guardado([this] { ac_sairExecute(); }));
    connect(Button1, &QPushButton::clicked, ac_gravar, &QAction::trigger);
    connect(btSair, &QPushButton::clicked, ac_sair, &QAction::trigger);

    connect(btSearchPorts, &QPushButton::clicked, this, guardado([this] { btSearchPortsClick(); }));
    connect(btSerial, &QPushButton::clicked, this, guardado([this] { btSerialClick(); }));
    connect(btImprimirTeste, &QPushButton::clicked, this, guardado([this] { btImprimirTesteClick(); }));
    connect(SbArqLog, &QToolButton::clicked, this, guardado([this] { SbArqLogClick(); }));
    // Any change of the printing type updates whether the report model can be chosen.
    connect(cbModelo, &QComboBox::currentIndexChanged, this, guardado([this] { cbModeloClick(); }));
    connect(ckSatMFE, &QCheckBox::toggled, this, guardado([this] { ckSatMFEChange(); }));
    connect(ckDelivery, &QCheckBox::toggled, this, guardado([this] { ckDeliveryChange(); }));
    connect(ckVendedorDefault, &QCheckBox::toggled, this, guardado([this] { ckDeliveryChange(); }));
    // The filter is parented to the dialog, so it is deleted with it.
    gbConfiguracao->installEventFilter(new CliqueNoGrupo(this, guardado([this] { gbConfiguracaoClick(); })));
    // This must come after every combo box is created, since only the lists that exist at this
    // point get the filter.
    DropDownEscape::install(this);
}

// These sample ports are appended after the detected ones by btSearchPortsClick, skipping any
// already listed.
QStringList Tf_configPrinter::PortasFixas() {
    return {
        "COM1",                   // serial port 1
        "/dev/ttyUSB0",           // a serial device by its path
        "LPT1",                   // parallel port 1
        "USB:/dev/usb/lp0",       // a USB printer's device file
        "RAW:Epson",              // a CUPS raw queue
        "/tmp/ecf.txt",           // a file
        "TCP:192.168.0.31:9100",  // a network printer
    };
}

void Tf_configPrinter::showEvent(QShowEvent* event) {
    // The base event runs first. FormShow then runs on every show, reloading from the session each
    // time.
    QDialog::showEvent(event);
    platform::ui::guard([this] { FormShow(); });
}

void Tf_configPrinter::FormShow() {
    cbxModelo->clear();
    // The lists are filled before ac_loadConfig sets their indexes. An index beyond the count
    // would otherwise leave no selection.
    for (std::string_view nome : platform::escpos::modelNames())
        cbxModelo->addItem(QString::fromUtf8(nome.data(), static_cast<int>(nome.size())));
    cbxPagCodigo->clear();
    for (std::string_view nome : platform::escpos::codePageNames())
        cbxPagCodigo->addItem(QString::fromUtf8(nome.data(), static_cast<int>(nome.size())));
    // Ports are searched before the configuration is loaded, so the saved port text set afterwards
    // replaces whatever the search restored.
    btSearchPortsClick();
    config_ = startup::Sessao().CarregarConfig();
    ac_loadConfig->trigger();
}

void Tf_configPrinter::ac_loadConfigExecute() {
    const json::Object& c = config_;
    auto indice = [&](QComboBox* lista, std::string_view membro) {
        const int64_t v = startup::configInteger(c, membro);
        // A stored index that is negative or not smaller than the list's count selects nothing
        // (-1). For example, modelo 7 with five models selects nothing.
        lista->setCurrentIndex(v >= 0 && v < lista->count() ? static_cast<int>(v) : -1);
    };
    indice(cbxModelo, "modelo");
    indice(cbxPagCodigo, "paginadecodigo");
    indice(cbModelo, "printModelo");
    indice(cbReport, "modeloReport");
    indice(cbJanela, "janela");
    cbxPorta->setEditText(QString::fromStdString(startup::configText(c, "porta")));
    edLog->setText(QString::fromStdString(startup::configText(c, "arqlog")));
    edtHostAPISat->setText(QString::fromStdString(startup::configText(c, "hostAPI")));
    const auto numeros = CamposNumericos();
    for (const auto& [controle, membro] : numeros)
        controle->setValue(limitado(startup::configInteger(c, membro)));
    const auto marcas = CamposMarcados();
    for (const auto& [controle, membro] : marcas)
        controle->setChecked(startup::configBoolean(c, membro));
    // printDireto true selects "Imprimir Direto" (index 0); false or absent selects index 1.
    cbTipoImpressao->setCurrentIndex(startup::configBoolean(c, "printDireto") ? 0 : 1);
    ParametrosSerial = startup::configText(c, "deviceparams");
    // The serial parameters are written back only after the serial dialog is accepted following
    // this load.
    serialConfirmado_ = false;
    // setChecked and setCurrentIndex emit signals only on a change, so both enablement rules are
    // applied explicitly here.
    ckSatMFEChange();
    cbModeloClick();
}

std::vector<std::pair<QSpinBox*, const char*>> Tf_configPrinter::CamposNumericos() const {
    // Loading and saving use the same pairs, so each member read into a number box is written back
    // under the same name.
    return {
        {seColunas, "colunas"},
        {seEspLinhas, "espacoentrelinhas"},
        {seLinhasBuffer, "linhasbuffer"},
        {seLinhasPular, "linhaspular"},
        {seBarrasLargura, "largura"},
        {seBarrasAltura, "altura"},
        {seQRCodeTipo, "tipo"},
        {seQRCodeLarguraModulo, "larguramodulo"},
        {seQRCodeErrorLevel, "errorlevel"},
        {seLogoKC1, "kc1"},
        {seLogoKC2, "kc2"},
        {seLogoFatorX, "fatorx"},
        {seLogoFatorY, "fatory"},
        {seGavetaNum, "numero"},
        {seGavetaTempoON, "tempoon"},
        {seGavetaTempoOFF, "tempooff"},
    };
}

std::vector<std::pair<QCheckBox*, const char*>> Tf_configPrinter::CamposMarcados() const {
    return {
        {cbCortarPapel, "cortarpapel"},
        {cbControlePorta, "controleporta"},
        {cbTraduzirTags, "traduzirtags"},
        {cbIgnorarTags, "ignorartags"},
        {cbHRI, "hri"},
        {cbGavetaSinalInvertido, "sinalinvertido"},
        {ckSatMFE, "satMFE"},
        {ckHistoricoItens, "historicoBuscaProdutos"},
        {ckDelivery, "canalVenda"},
        {ckVendedorDefault, "VendendorDefault"},
    };
}

json::Object Tf_configPrinter::ConfigDaTela() const {
    // The copy starts from config_, so members that have no control here keep their loaded values.
    json::Object c = config_;
    auto indice = [&](QComboBox* lista, const char* membro) {
        // A list with no selection (-1) leaves its member as loaded.
        if (lista->currentIndex() >= 0) c.set(membro, static_cast<int64_t>(lista->currentIndex()));
    };
    // modelo is stored as the text of the index, while the other lists store integers.
    if (cbxModelo->currentIndex() >= 0) c.set("modelo", std::to_string(cbxModelo->currentIndex()));
    indice(cbxPagCodigo, "paginadecodigo");
    indice(cbModelo, "printModelo");
    indice(cbReport, "modeloReport");
    indice(cbJanela, "janela");
    // The port is whatever the box shows, typed or chosen.
    c.set("porta", cbxPorta->currentText().toStdString());
    c.set("arqlog", edLog->text().toStdString());
    c.set("hostAPI", edtHostAPISat->text().toStdString());
    const auto numeros = CamposNumericos();
    for (const auto& [controle, membro] : numeros)
        c.set(membro, static_cast<int64_t>(controle->value()));
    const auto marcas = CamposMarcados();
    for (const auto& [controle, membro] : marcas)
        c.set(membro, controle->isChecked());
    c.set("printDireto", cbTipoImpressao->currentIndex() == 0);
    // Without a confirmed serial dialog, the deviceparams loaded into config_ stay as they were.
    if (serialConfirmado_) c.set("deviceparams", ParametrosSerial);
    return c;
}

void Tf_configPrinter::ac_gravarExecute() {
    const json::Object tela = ConfigDaTela();
    startup::TSessao& sessao = startup::Sessao();
    // Each member of the screen object overwrites the session's member of the same name before the
    // file is saved.
    for (const auto& [membro, valor] : tela)
        sessao.Config.set(membro, valor);
    if (!sessao.SalvarConfig()) {
        // Nothing reached the file: the operator is told and the window stays open.
        platform::dialogs::error("Não foi possível gravar as configurações no arquivo conf.ini");
        return;
    }
    // The dialog closes as accepted only after a successful save.
    accept();
}

void Tf_configPrinter::ac_sairExecute() {
    reject();
}

void Tf_configPrinter::btSearchPortsClick() {
    // The typed port text is kept across the clear and put back at the end, even when it matches
    // no item.
    const QString texto = cbxPorta->currentText();
    cbxPorta->clear();
    for (const std::string& p : platform::escpos::listPorts())
        cbxPorta->addItem(QString::fromStdString(p));
    for (const QString& exemplo : PortasFixas())
        if (cbxPorta->findText(exemplo) < 0) cbxPorta->addItem(exemplo);
    cbxPorta->setEditText(texto);
}

void Tf_configPrinter::btSerialClick() {
    TfrConfiguraSerial dialogo(this);
    // The serial dialog starts from the current port text and the stored parameter string.
    dialogo.Dispositivo.Porta = cbxPorta->currentText().toStdString();
    dialogo.Dispositivo.DefinirParamsString(ParametrosSerial);
    dialogo.cmbPortaSerial->setEditText(cbxPorta->currentText());
    // Cancelling leaves both the port and the parameters unchanged.
    if (dialogo.exec() != QDialog::Accepted) return;
    cbxPorta->setEditText(QString::fromStdString(dialogo.Dispositivo.Porta));
    ParametrosSerial = dialogo.Dispositivo.ParamsString();
    serialConfirmado_ = true;
}

void Tf_configPrinter::btImprimirTesteClick() {
    // The test uses the values on the screen, saved or not. A false result asks the operator for
    // the printer port.
    if (!startup::printTestReceipt(ConfigDaTela()))
        platform::dialogs::information("Informe a porta da impressora");
}

void Tf_configPrinter::cbModeloClick() {
    // Only index 2 ("Espelhado") enables the report model list.
    cbReport->setEnabled(cbModelo->currentIndex() == 2);
}

void Tf_configPrinter::ckSatMFEChange() {
    edtHostAPISat->setEnabled(ckSatMFE->isChecked());
}

void Tf_configPrinter::gbConfiguracaoClick() {}

void Tf_configPrinter::SbArqLogClick() {
    const std::string texto = edLog->text().toStdString();
    if (texto.empty()) return;
    // A name without "/" is taken as relative to the application folder: "log.txt" becomes
    // applicationFolder()/log.txt.
    const std::filesystem::path arquivo = texto.find('/') != std::string::npos
                                              ? std::filesystem::path(texto)
                                              : platform::paths::applicationFolder() / texto;
    // The file is opened with the desktop's handler only when it exists. An empty field or a
    // missing file does nothing.
    if (std::filesystem::exists(arquivo))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(arquivo.string())));
}

void Tf_configPrinter::ckDeliveryChange() {}

}  // namespace pdv::printing
