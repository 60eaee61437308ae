// The printer and terminal options window: the receipt printer (model, port, columns, spacing,
// paper cut, tags, code page, log file), bar codes, QR codes, the stored logo, the cash drawer,
// how sale documents are printed, how windows open, the SAT/MFE bridge and three sale options.
// It shows the options of conf.ini and, on "Gravar" (F6), puts the edited values into the
// session's configuration, has them written and sets the printer up again; "Sair" (Esc) closes
// without writing. "Imprimir Teste" prints a test receipt with the values on screen.
#pragma once

#include <utility>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <string>

#include "platform/json/json.h"

class QFormLayout;
class QGridLayout;

namespace pdv::printing {

class Tf_configPrinter : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_configPrinter(QWidget* parent = nullptr);

    QGroupBox* gbConfiguracao;  // "Configuração"
    QComboBox* cbxModelo;       // "Modelo"
    QComboBox* cbxPorta;        // "Porta", editable
    QPushButton* btSearchPorts;
    QPushButton* btSerial;
    QSpinBox* seColunas;       // "Colunas" 1..999
    QSpinBox* seEspLinhas;     // "Espaços" 0..255
    QSpinBox* seLinhasBuffer;  // "Buffer" 0..255
    QSpinBox* seLinhasPular;   // "Pular" 0..255
    QCheckBox* cbCortarPapel;
    QCheckBox* cbControlePorta;
    QCheckBox* cbTraduzirTags;
    QCheckBox* cbIgnorarTags;
    QLineEdit* edLog;  // "Arq.Log:"
    QToolButton* SbArqLog;
    QComboBox* cbxPagCodigo;            // "Pag.codigo"
    QComboBox* cbTipoImpressao;         // "Comunicação": "Imprimir Direto", "Escolher Relatorio"
    QComboBox* cbModelo;                // "Tipo Impressão": "Cupom", "Matricial", "Espelhado", "A4"
    QComboBox* cbReport;                // "Modelo Relatorio": "Default", "Krano"
    QSpinBox* seBarrasLargura;          // group "Cod.Barras": "Largura" 0..5
    QSpinBox* seBarrasAltura;           // "Altura" 0..255
    QCheckBox* cbHRI;                   // "Exibe Numero"
    QSpinBox* seQRCodeTipo;             // group "QRCode": "Tipo" 1..2
    QSpinBox* seQRCodeLarguraModulo;    // "Largura" 1..16
    QSpinBox* seQRCodeErrorLevel;       // "ErrorLevel" 0..3
    QSpinBox* seLogoKC1;                // group "LogoTipo": "KC1" 0..126
    QSpinBox* seLogoKC2;                // "KC2" 0..126
    QSpinBox* seLogoFatorX;             // "FatorX" 1..4
    QSpinBox* seLogoFatorY;             // "FatorY" 1..4
    QSpinBox* seGavetaNum;              // group "Gaveta": "Gaveta" 1..2
    QSpinBox* seGavetaTempoON;          // "ON" 50..250
    QSpinBox* seGavetaTempoOFF;         // "OFF" 50..250
    QCheckBox* cbGavetaSinalInvertido;  // "Invertido"
    QComboBox* cbJanela;                // "Abertura Janelas"
    QCheckBox* ckSatMFE;                // "Ativar Sat/MFE"
    QLineEdit* edtHostAPISat;           // enabled only with ckSatMFE
    QCheckBox* ckHistoricoItens;
    QCheckBox* ckDelivery;
    QCheckBox* ckVendedorDefault;
    QPushButton* btImprimirTeste;  // "Imprimir Teste"
    QPushButton* Button1;          // "Gravar"
    QPushButton* btSair;           // "Sair"

    QAction* ac_loadConfig;
    QAction* ac_gravar;  // "Gravar", F6
    QAction* ac_sair;    // "Sair", Esc

    // The serial settings chosen in the serial-port dialog (written to deviceparams by "Gravar"
    // once the dialog was confirmed).
    std::string ParametrosSerial;

    // The fixed entries that follow the ports found by the search (those not found already): one
    // example of each form of port name on this system.
    static QStringList PortasFixas();

  public slots:
    void FormShow();
    void ac_loadConfigExecute();
    void ac_gravarExecute();
    void ac_sairExecute();
    void btSearchPortsClick();
    void btSerialClick();
    void btImprimirTesteClick();
    void cbModeloClick();
    void ckSatMFEChange();
    // A click on the empty area of "Configuração": does nothing.
    void gbConfiguracaoClick();
    // The log file's path: the field's text when it holds a folder, else the application folder
    // and the text; the file is opened when it exists.
    void SbArqLogClick();
    void ckDeliveryChange();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarImpressora();
    QGridLayout* montarGrupos();
    QFormLayout* montarTerminal();
    void montarDisposicao(QGridLayout* grupos, QFormLayout* terminal);
    void ligarAcoes();

    // The configuration object with the values on screen (the loaded one, controls put back).
    platform::json::Object ConfigDaTela() const;
    // The number boxes and check boxes with the configuration member each one shows.
    std::vector<std::pair<QSpinBox*, const char*>> CamposNumericos() const;
    std::vector<std::pair<QCheckBox*, const char*>> CamposMarcados() const;

    platform::json::Object config_;  // as loaded when the window was shown
    bool serialConfirmado_ = false;
};

}  // namespace pdv::printing
