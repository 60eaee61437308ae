// The person frame: an id edit ("Informe ID", digits only), the person's name beside it and a
// button to the customer's history. Its owner calls Localizar (when the id is left empty it opens
// the customer search, of collaborators when Vendedor is set) and reads ObterId, or
// ObterCodigoOff for a person picked in the search who has no id yet (registered at a terminal
// and not sent). Ids of any size the back office gives (above 999,999 too) are read whole.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cstdint>
#include <string>

namespace pdv::sale {

class TframePessoaGet : public QFrame {
    Q_OBJECT
  public:
    explicit TframePessoaGet(QWidget* parent = nullptr);

    // True when the id (or the offline code a search picked) is of an active person, whose name
    // is then shown. Otherwise the person object's message was shown, the name is emptied and the
    // id edit has the focus; false, as when the id stays empty.
    bool Localizar();
    // From now on leaving the id edit within the window runs Localizar once the focus has moved on
    // (the search it may open for an empty id then has the keyboard); when that fails the focus
    // goes back to the id edit. The window losing the keyboard to a box or another window is not
    // leaving the edit.
    void LocalizarAoSair();
    // The typed id; 0 when it is not a number (or empty).
    int64_t ObterId() const;
    // The offline code of the person the search picked when that person has no id; "" otherwise.
    std::string ObterCodigoOff() const { return codigoOff_; }

    bool Vendedor = false;  // the search lists collaborators (sellers) instead of customers

    QLabel* Label1;
    QLineEdit* EditID;
    QLineEdit* edt_name;
    QToolButton* SpeedButton1;

  public slots:
    void SpeedButton1Click();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void localizarAoSair();

    std::string codigoOff_;
    bool localizarAoSair_ = false;
};

}  // namespace pdv::sale
