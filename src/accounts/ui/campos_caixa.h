// Edits of the cash-register windows: amounts typed with "," as decimal separator, read in fixed
// point, and remarks held to a length.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

#include "sale/closing/pagamento.h"

namespace pdv::accounts {

// An amount edit, right-aligned, of at most 24 characters.
QLineEdit* CampoValor(const char* nome, QWidget* pai);
// The typed amount (platform::format::parseAmount; empty is 0), in fixed point; nothing when it does
// not read as an amount, is below 0 or is above maximo.
std::optional<sale::Centesimos4> LerValor(const QLineEdit* campo, sale::Centesimos4 maximo);
// A remark memo that keeps at most maximo characters (what is typed or pasted beyond is cut).
void LimitarTexto(QPlainTextEdit* memo, int maximo);
// The memo's text with its lines joined by CR LF.
std::string TextoMemo(const QPlainTextEdit* memo);

}  // namespace pdv::accounts
