/*
 * Edits the serial settings held in Dispositivo: its port and its Parametros (speed, data bits,
 * parity, stop bits, flow control and send buffering). FormShow copies Parametros into the
 * controls with mostrando_ set, so the change handlers ignore those updates. After that, each
 * change the operator makes is written straight into Dispositivo. The handshake list and the two
 * flow boxes are refreshed from Parametros after every flow change. OK and Cancel only accept or
 * reject the window, so the edited values are already in Dispositivo either way, and the caller
 * tells them apart by the result.
 */
#include "printing/ui/frConfiguraSerial.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"

namespace pdv::printing {

namespace escpos = platform::escpos;

namespace {

// Only the port and baud-rate lists are made editable, so only their text can fall outside the
// listed items.
QComboBox* lista(QWidget* pai, const char* nome, const QStringList& itens, bool editavel) {
    auto* c = new QComboBox(pai);
    c->setObjectName(nome);
    c->addItems(itens);
    c->setEditable(editavel);
    return c;
}

QLabel* rotulo(const char* texto, QWidget* controle) {
    // The label is created without a parent and gets the window when its layout row is added; the
    // buddy makes the & letter move focus to the control.
    auto* l = new QLabel(QString::fromUtf8(texto));
    l->setBuddy(controle);
    return l;
}

// A handler under the guard every window handler runs under.
template <class F>
auto guardado(F f) {
    return [f] { platform::ui::guard(f); };
}

}  // namespace

TfrConfiguraSerial::TfrConfiguraSerial(QWidget* parent) : QDialog(parent) {
    setObjectName("frConfiguraSerial");
    setWindowTitle("Porta Serial");
    setWindowFlag(Qt::Tool, true);
    setMinimumSize(180, 350);

    QStringList portas;
    // COM1 to COM9 are offered, but any other name can be typed because the box is editable.
    for (int i = 1; i <= 9; ++i)
        portas << QString("COM%1").arg(i);
    cmbPortaSerial = lista(this, "cmbPortaSerial", portas, true);
    cmbBaudRate = lista(this, "cmbBaudRate",
                        {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                         "56000", "57600", "115200"},
                        true);
    cmbDataBits = lista(this, "cmbDataBits", {"5", "6", "7", "8"}, false);
    // Parity is stored as the item index cast to escpos::Parity, and FormShow casts back the other
    // way, so the item order is taken as the enumerators' order.
    cmbParity = lista(this, "cmbParity", {"None", "Odd", "Even", "Mark", "Space"}, false);
    // "1,5" is display text only: stop bits are stored from the index cast to escpos::StopBits, so
    // the item order must follow that enum.
    cmbStopBits = lista(this, "cmbStopBits", {"1", "1,5", "2"}, false);
    cmbHandShaking = lista(this, "cmbHandShaking", {"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"}, false);
    chHardFlow = new QCheckBox("HardFlow", this);
    chHardFlow->setObjectName("chHardFlow");
    chSoftFlow = new QCheckBox("SoftFlow", this);
    chSoftFlow->setObjectName("chSoftFlow");
    seSendBytesCount = new QSpinBox(this);
    seSendBytesCount->setObjectName("seSendBytesCount");
    seSendBytesCount->setRange(0, 999999);
    seSendBytesInterval = new QSpinBox(this);
    seSendBytesInterval->setObjectName("seSendBytesInterval");
    seSendBytesInterval->setRange(0, 9999);
    BitBtn1 = new QPushButton("&OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancelar", this);
    BitBtn2->setObjectName("BitBtn2");

    auto* raiz = new QVBoxLayout(this);
    auto* campos = new QFormLayout();
    campos->addRow(rotulo("&Porta Serial", cmbPortaSerial), cmbPortaSerial);
    campos->addRow(rotulo("&Baud rate (Bits por Segundo)", cmbBaudRate), cmbBaudRate);
    campos->addRow(rotulo("&Data Bits (Bits de Dados)", cmbDataBits), cmbDataBits);
    campos->addRow(rotulo("&Parity (Paridade)", cmbParity), cmbParity);
    campos->addRow(rotulo("&Stop Bits (Bits de Parada)", cmbStopBits), cmbStopBits);
    campos->addRow(rotulo("&Handshaking (Controle de Fluxo)", cmbHandShaking), cmbHandShaking);
    raiz->addLayout(campos);
    auto* fluxo = new QHBoxLayout();
    fluxo->addWidget(chHardFlow);
    fluxo->addWidget(chSoftFlow);
    raiz->addLayout(fluxo);
    auto* envio = new QGroupBox("Envio de Dados", this);
    auto* envioCampos = new QFormLayout(envio);
    envioCampos->addRow(rotulo("Buffer de Envio:", seSendBytesCount), seSendBytesCount);
    envioCampos->addRow(rotulo("Espera Buffer:", seSendBytesInterval), seSendBytesInterval);
    raiz->addWidget(envio);
    auto* botoes = new QHBoxLayout();
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    botoes->addWidget(BitBtn2);
    raiz->addLayout(botoes);
    platform::ui::ordemTab({cmbPortaSerial, cmbBaudRate});

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmbPortaSerial, &QComboBox::currentTextChanged, this,
            guardado([this] { cmbPortaSerialChange(); }));
    // A typed speed counts when the operator leaves the box or presses Enter; a chosen one at once.
    connect(cmbBaudRate, &QComboBox::textActivated, this, guardado([this] { cmbBaudRateChange(); }));
    connect(cmbBaudRate->lineEdit(), &QLineEdit::editingFinished, this,
            guardado([this] { cmbBaudRateChange(); }));
    connect(cmbDataBits, &QComboBox::currentIndexChanged, this, guardado([this] { cmbDataBitsChange(); }));
    connect(cmbParity, &QComboBox::currentIndexChanged, this, guardado([this] { cmbParityChange(); }));
    connect(cmbStopBits, &QComboBox::currentIndexChanged, this, guardado([this] { cmbStopBitsChange(); }));
    connect(cmbHandShaking, &QComboBox::currentIndexChanged, this,
            guardado([this] { cmbHandShakingChange(); }));
    connect(chHardFlow, &QCheckBox::clicked, this, guardado([this] { chHardFlowClick(); }));
    connect(chSoftFlow, &QCheckBox::clicked, this, guardado([this] { chSoftFlowClick(); }));
    connect(seSendBytesCount, &QSpinBox::valueChanged, this, guardado([this] { seSendBytesCountChange(); }));
    connect(seSendBytesInterval, &QSpinBox::valueChanged, this,
            guardado([this] { seSendBytesIntervalChange(); }));
}

void TfrConfiguraSerial::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    platform::ui::guard([this] { FormShow(); });
    cmbPortaSerial->setFocus();
}

void TfrConfiguraSerial::FormShow() {
    // While this is set, the handlers that check it return, so signals fired by the setters below
    // cannot write control values back over Parametros; a value missing from a list gives findText
    // -1 and an empty box, and that empty selection must not be stored.
    mostrando_ = true;
    const escpos::SerialParams& p = Dispositivo.Parametros;
    cmbBaudRate->setCurrentIndex(cmbBaudRate->findText(QString::number(p.baud)));
    cmbDataBits->setCurrentIndex(cmbDataBits->findText(QString::number(p.dataBits)));
    cmbParity->setCurrentIndex(static_cast<int>(p.parity));
    cmbStopBits->setCurrentIndex(static_cast<int>(p.stopBits));
    seSendBytesCount->setValue(p.sendBytesCount);
    seSendBytesInterval->setValue(p.sendBytesInterval);
    mostrando_ = false;
    // Runs after mostrando_ is cleared because it blocks its own controls' signals instead.
    AtualizarFluxo();
}

void TfrConfiguraSerial::AtualizarFluxo() {
    // The blockers keep currentIndexChanged from re-entering cmbHandShakingChange, which would
    // call this function again while the three controls are being reset.
    const QSignalBlocker a(cmbHandShaking), b(chHardFlow), c(chSoftFlow);
    // Handshake, hard flow and soft flow are each read back from Parametros, so whatever link
    // SerialParams keeps between them shows on screen after each change.
    cmbHandShaking->setCurrentIndex(static_cast<int>(Dispositivo.Parametros.handShake()));
    chHardFlow->setChecked(Dispositivo.Parametros.hardFlow());
    chSoftFlow->setChecked(Dispositivo.Parametros.softFlow());
}

void TfrConfiguraSerial::cmbPortaSerialChange() {
    // Stored on every text change, including each keystroke in the editable box, with no check of
    // the name.
    Dispositivo.Porta = cmbPortaSerial->currentText().toStdString();
}

void TfrConfiguraSerial::cmbBaudRateChange() {
    if (mostrando_) return;
    const std::string texto = cmbBaudRate->currentText().toStdString();
    const auto baud = platform::text::parseWhole<int>(texto);
    // A typed "96OO" gives nullopt and this throw, leaving baud at its previous value; "19200" is
    // stored as 19200.
    if (!baud) throw std::invalid_argument("\"" + texto + "\" is an invalid integer");
    Dispositivo.Parametros.baud = *baud;
}

void TfrConfiguraSerial::cmbDataBitsChange() {
    // The index is -1 when the box has no selection, for example after FormShow found no matching
    // item; nothing is stored then.
    if (mostrando_ || cmbDataBits->currentIndex() < 0) return;
    Dispositivo.Parametros.dataBits = cmbDataBits->currentText().toInt();
}

void TfrConfiguraSerial::cmbParityChange() {
    if (mostrando_ || cmbParity->currentIndex() < 0) return;
    Dispositivo.Parametros.parity = static_cast<escpos::Parity>(cmbParity->currentIndex());
}

void TfrConfiguraSerial::cmbStopBitsChange() {
    if (mostrando_ || cmbStopBits->currentIndex() < 0) return;
    Dispositivo.Parametros.stopBits = static_cast<escpos::StopBits>(cmbStopBits->currentIndex());
}

void TfrConfiguraSerial::cmbHandShakingChange() {
    if (mostrando_ || cmbHandShaking->currentIndex() < 0) return;
    Dispositivo.Parametros.setHandShake(static_cast<escpos::HandShake>(cmbHandShaking->currentIndex()));
    AtualizarFluxo();
}

void TfrConfiguraSerial::chHardFlowClick() {
    // There is no mostrando_ check here because clicked is emitted only by the operator's click,
    // not by setChecked.
    Dispositivo.Parametros.setHardFlow(chHardFlow->isChecked());
    AtualizarFluxo();
}

void TfrConfiguraSerial::chSoftFlowClick() {
    Dispositivo.Parametros.setSoftFlow(chSoftFlow->isChecked());
    AtualizarFluxo();
}

void TfrConfiguraSerial::seSendBytesCountChange() {
    if (mostrando_) return;
    // The box's range of 0 to 999999, set in the constructor, bounds what reaches sendBytesCount.
    Dispositivo.Parametros.sendBytesCount = seSendBytesCount->value();
}

void TfrConfiguraSerial::seSendBytesIntervalChange() {
    if (mostrando_) return;
    Dispositivo.Parametros.sendBytesInterval = seSendBytesInterval->value();
}

}  // namespace pdv::printing
