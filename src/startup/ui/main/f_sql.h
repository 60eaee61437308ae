// The SQL console: runs whatever the operator types against the local database. F5 opens the
// text as a query and shows its rows; F12 runs it as a script of statements separated by ";".
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>

#include <memory>

#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

class Tf_sql : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_sql(QWidget* parent = nullptr);
    ~Tf_sql() override;

    QFrame* Panel1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QAction* acAbrir;    // "Abrir (F5)"
    QAction* acexecute;  // "Executar (F12)"
    QPlainTextEdit* Memo1;
    QSplitter* Splitter1;
    QTableView* DBGrid1;

    // The rows of the last query opened (empty before the first).
    platform::table::Table& resultado() { return *tabela_; }
    platform::table::TableModel* DataSource1() const { return modelo_.get(); }

  public slots:
    // F5: the main query takes Memo1's text and opens; its rows replace the grid's. A failing
    // query raises.
    void acAbrirExecute();
    // F12: Memo1's text runs as a script, statement by statement; a failure stops it, is logged
    // and is shown with SQLite's message and the statement that failed.
    void acexecuteExecute();

  protected slots:
    void FormCreate();

  private:
    std::unique_ptr<TConexao> conexao_;
    std::unique_ptr<platform::table::Table> tabela_;
    std::unique_ptr<platform::table::TableModel> modelo_;
};

}  // namespace pdv::startup
