/*
 * Fills and reads the company lookup. The constructor gives qEmpresa an integer id and a text
 * descricao, and shows descricao through a TableModel in the combo box, so the box's row number is
 * the table's row number. Carregar refills the table from the database, EmpresaSelecionada reads
 * the id at the selected row, and selectCompany searches the ids to choose a row.
 */
#include "startup/ui/base/Frame1.h"

#include <QVBoxLayout>

#include <cstdint>

#include "platform/text/numbers.h"

#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace table = platform::table;

TFrame1::TFrame1(QWidget* parent) : QFrame(parent) {
    setObjectName("Frame1");
    qEmpresa.addField("id", table::FieldType::Integer);
    qEmpresa.addField("descricao", table::FieldType::String);
    dsempresa = std::make_unique<table::TableModel>(qEmpresa);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Label1 = new QLabel("Empresa", this);
    Label1->setObjectName("Label1");
    RxDBLookupCombo1 = new QComboBox(this);
    RxDBLookupCombo1->setObjectName("RxDBLookupCombo1");
    RxDBLookupCombo1->setModel(dsempresa.get());
    RxDBLookupCombo1->setModelColumn(qEmpresa.fieldIndex("descricao"));
    // -1 leaves the box empty until Carregar or selectCompany picks a row.
    RxDBLookupCombo1->setCurrentIndex(-1);
    Label1->setBuddy(RxDBLookupCombo1);
    layout->addWidget(Label1);
    layout->addWidget(RxDBLookupCombo1);
}

// The box goes before the model and the table it shows.
TFrame1::~TFrame1() {
    // Members are destroyed before the QFrame base deletes its children, so without this the box
    // would still point at the destroyed model.
    delete RxDBLookupCombo1;
}

void TFrame1::Carregar(bool consolidado) {
    // Controls stay off while rows go in. On an error the catch turns them back on and clears the
    // selection before rethrowing, so the rows loaded so far remain but none is chosen.
    qEmpresa.disableControls();
    try {
        qEmpresa.clear();
        if (consolidado) {
            qEmpresa.append();
            qEmpresa.field("id").setInteger(-1);
            qEmpresa.field("descricao").setString("Consolidado");
            qEmpresa.post();
        }
        TConexao conexao;
        conexao.Qry.setSql("select * from empresa ");
        for (conexao.Qry.open(); !conexao.Qry.eof(); conexao.Qry.next()) {
            qEmpresa.append();
            auto id = conexao.Qry.fieldByName("id");
            // A null id stays null, so selectCompany never matches that row.
            if (id.isNull())
                qEmpresa.field("id").setNull();
            else
                qEmpresa.field("id").setInteger(id.asInteger());
            qEmpresa.field("descricao").setString(conexao.Qry.fieldByName("nomeresumido").asString());
            qEmpresa.post();
        }
    } catch (...) {
        qEmpresa.enableControls();
        RxDBLookupCombo1->setCurrentIndex(-1);
        throw;
    }
    qEmpresa.enableControls();
    // The default pick skips Consolidado: with it, row 1 is the first company. With Consolidado
    // and no companies, recordCount is 1, 1 < 1 fails, and nothing is selected.
    const int primeira = consolidado ? 1 : 0;
    RxDBLookupCombo1->setCurrentIndex(primeira < qEmpresa.recordCount() ? primeira : -1);
}

std::string TFrame1::EmpresaSelecionada() const {
    const int row = RxDBLookupCombo1->currentIndex();
    if (row < 0 || row >= qEmpresa.recordCount()) return {};
    return qEmpresa.cell(row, qEmpresa.fieldIndex("id")).asString();
}

std::string TFrame1::CodigoEmpresa() const {
    return EmpresaSelecionada();
}

bool TFrame1::selectCompany(std::string_view id) {
    const auto parsed = platform::text::parseWhole(id);
    const bool numeric = parsed.has_value();
    const int64_t number = parsed.value_or(0);
    const int column = qEmpresa.fieldIndex("id");
    // Text that is not a whole number skips the loop, so nothing is selected. Rows with a null id
    // are skipped, and the first row with the number wins; for example, "-1" selects Consolidado
    // when it was loaded.
    for (int row = 0; numeric && row < qEmpresa.recordCount(); ++row) {
        auto cell = qEmpresa.cell(row, column);
        if (!cell.isNull() && cell.asInteger() == number) {
            RxDBLookupCombo1->setCurrentIndex(row);
            return true;
        }
    }
    RxDBLookupCombo1->setCurrentIndex(-1);
    return false;
}

}  // namespace pdv::startup
