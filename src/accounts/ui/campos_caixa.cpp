#include "accounts/ui/campos_caixa.h"

#include <QLabel>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"

namespace pdv::accounts {

QLineEdit* CampoValor(const char* nome, QWidget* pai) {
    auto* e = platform::ui::named<QLineEdit>(nome, pai);
    // What is typed stays as typed: a text that is no amount is refused when it is read, never
    // turned into another amount by dropping the characters that do not fit.
    e->setMaxLength(24);
    e->setAlignment(Qt::AlignRight);
    return e;
}

std::optional<sale::Centesimos4> LerValor(const QLineEdit* campo, sale::Centesimos4 maximo) {
    const std::optional<sale::Centesimos4> valor =
        platform::format::valorDigitado(campo->text().toStdString());
    if (!valor || *valor < 0 || *valor > maximo) return std::nullopt;
    return valor;
}

std::optional<sale::Centesimos4> LerValorOuAvisar(QLineEdit* campo, sale::Centesimos4 maximo,
                                                  const std::string& aviso, bool positivo) {
    std::optional<sale::Centesimos4> lido = LerValor(campo, maximo);
    if (positivo && lido == sale::Centesimos4{0}) lido.reset();
    if (!lido) {
        platform::dialogs::warning(aviso);
        campo->setFocus();
        campo->selectAll();
    }
    return lido;
}

QPlainTextEdit* CampoObservacao(const char* nome, const QString& rotulo, int maximo, QGridLayout* grade,
                                int linha, int colunas) {
    QWidget* pai = grade->parentWidget();
    auto* memo = platform::ui::named<QPlainTextEdit>(nome, pai);
    memo->setTabChangesFocus(true);
    LimitarTexto(memo, maximo);
    auto* l = new QLabel(rotulo, pai);
    l->setBuddy(memo);
    grade->addWidget(l, linha, 0, 1, colunas);
    grade->addWidget(memo, linha + 1, 0, 1, colunas);
    return memo;
}

void LimitarTexto(QPlainTextEdit* memo, int maximo) {
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maximo] {
        const QString texto = memo->toPlainText();
        if (texto.size() <= maximo) return;
        memo->setPlainText(texto.left(maximo));
        QTextCursor fim = memo->textCursor();
        fim.movePosition(QTextCursor::End);
        memo->setTextCursor(fim);
    });
}

std::string TextoMemo(const QPlainTextEdit* memo) {
    return memo->toPlainText().replace("\n", "\r\n").toStdString();
}

}  // namespace pdv::accounts
