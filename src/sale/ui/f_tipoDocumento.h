// The document type of a new counter sale: a DAV (non-fiscal sale document) or a quote.
#pragma once

#include <QAction>
#include <QDialog>
#include <QListWidget>

namespace pdv::sale {

class Tf_tipoDocumento : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_tipoDocumento(QWidget* parent = nullptr);

    QListWidget* ListBox1;
    QAction* Action1;  // Esc: closes without a choice

    // 3 (DAV) or 4 (quote); 0 when the window closed without a choice.
    int TipoDocumento = 0;

    // Shows the window modally and returns its TipoDocumento.
    static int Escolher(QWidget* parent = nullptr);

  public slots:
    void FormShow();
    void ListBox1DblClick();
    void Action1Execute();

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace pdv::sale
