// Edits of the cash-register windows: amounts typed with "," as decimal separator, read in fixed
// point, and remarks held to a length.
#pragma once

#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <optional>

#include "sale/closing/pagamento.h"

namespace pdv::accounts {

// An amount edit, right-aligned, of at most 24 characters.
QLineEdit* CampoValor(const char* nome, QWidget* pai);
// The typed amount (platform::format::valorDigitado; empty is 0); nothing when it does not read as
// an amount money holds, is below 0 or is above maximo.
std::optional<sale::Centesimos4> LerValor(const QLineEdit* campo, sale::Centesimos4 maximo);
// The typed amount as LerValor reads it; when it does not read (or, with positivo, is 0 or
// empty: an amount of nothing), the warning aviso, and the edit gets the focus with its text
// selected for typing again (nothing then).
std::optional<sale::Centesimos4> LerValorOuAvisar(QLineEdit* campo, sale::Centesimos4 maximo,
                                                  const std::string& aviso, bool positivo = false);
// A remark memo of at most maximo characters (Tab leaves it), under its label (the memo's buddy):
// the label on row linha, the memo on the row below, each across colunas columns of grade.
QPlainTextEdit* CampoObservacao(const char* nome, const QString& rotulo, int maximo, QGridLayout* grade,
                                int linha, int colunas);
// A remark memo that keeps at most maximo characters (what is typed or pasted beyond is cut).
void LimitarTexto(QPlainTextEdit* memo, int maximo);
// The memo's text with its lines joined by CR LF.
std::string TextoMemo(const QPlainTextEdit* memo);

}  // namespace pdv::accounts
