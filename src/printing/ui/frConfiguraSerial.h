// The serial-port dialog: port, speed, data bits, parity, stop bits, flow control and the chunking
// of sent data, edited on a device object of the dialog's own that the caller presets and reads
// back after OK.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include <string>

#include "platform/escpos/serial_params.h"

namespace pdv::printing {

// The dialog's device: a port and its serial settings (ParamsString is their text form).
struct DispositivoSerial {
    std::string Porta;
    platform::escpos::SerialParams Parametros;

    std::string ParamsString() const { return Parametros.paramsString(); }
    void DefinirParamsString(const std::string& texto) { Parametros.setParamsString(texto); }
};

class TfrConfiguraSerial : public QDialog {
    Q_OBJECT

  public:
    explicit TfrConfiguraSerial(QWidget* parent = nullptr);

    // Created with the dialog and freed with it. The caller sets Porta, the parameters and the
    // text of cmbPortaSerial before showing the dialog, and reads Porta and ParamsString after OK.
    DispositivoSerial Dispositivo;

    QComboBox* cmbPortaSerial;
    QComboBox* cmbBaudRate;
    QComboBox* cmbDataBits;
    QComboBox* cmbParity;
    QComboBox* cmbStopBits;
    QComboBox* cmbHandShaking;
    QCheckBox* chHardFlow;
    QCheckBox* chSoftFlow;
    QSpinBox* seSendBytesCount;
    QSpinBox* seSendBytesInterval;
    QPushButton* BitBtn1;  // "&OK"
    QPushButton* BitBtn2;  // "Cancelar"

    // Shows the device's handshake and flow flags again (the device keeps them consistent).
    void AtualizarFluxo();

  public slots:
    void FormShow();
    void cmbPortaSerialChange();
    // The typed or chosen speed; a text that is not a whole number raises the conversion error
    // and the device keeps its speed.
    void cmbBaudRateChange();
    void cmbDataBitsChange();
    void cmbParityChange();
    void cmbStopBitsChange();
    void cmbHandShakingChange();
    void chHardFlowClick();
    void chSoftFlowClick();
    void seSendBytesCountChange();
    void seSendBytesIntervalChange();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool mostrando_ = false;  // FormShow is filling the controls
};

}  // namespace pdv::printing
