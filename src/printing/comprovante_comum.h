// What every receipt builder reads besides its document: the session's receipt settings, and the
// blocks several receipts share (company head, customer lines, closing lines, value formats).
//
// The builders are pure functions of their JSON input and a ReceiptSettings: they neither print
// nor ask, and read the clock only through ReceiptSettings::agora.
#pragma once

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "printing/texto_impressao.h"

namespace pdv::printing {

// The maker's web address printed near the end of every receipt.
inline constexpr std::string_view kMakerWebAddress = "www.tobrik.example";

struct ReceiptSettings {
    int colunas = 48;  // TSessao::ConfColunas(): the receipt width W in characters

    // Number masks, as the session's mask getters give them for the shop's configured places:
    std::string mascaraTotalizador = "R$ #,##0.00,";  // MascaraTotalizador(with symbol): money(x)
    std::string mascaraQuantidade = "0.00#####";      // MascaraDecimal(7, "Q", no symbol, no grouping)
    std::string mascaraUnitario = "R$ 0.00#####,";    // MascaraDecimal(7, "U", symbol, grouping)
    std::string mascaraDinheiro = "R$ 0.00,";         // MascaraDecimal(2, "T", symbol, grouping)

    std::string mensagem1;           // TSessao::Mensagem1()
    std::string mensagem2;           // TSessao::Mensagem2()
    std::string msgReportDevolucao;  // TSessao::MsgReportDevolucao(): the vouchers' validity
    std::string usuarioEmail;        // TSessao::UsuarioEmail
    std::string rodape;              // TSessao::RodapeImpressao()
    // The company's UTC offset (FusoHorario): the clock of every time the receipt prints, the
    // footer's included.
    std::string fuso{platform::format::kDefaultShopOffset};

    // "Now" for due dates and for dates that do not read; invalid means the current time.
    QDateTime agora;
};

// The settings of the process's session (startup::Sessao()): width, masks from the company's
// decimal places and currency, messages, the operator's e-mail, the company's offset and the
// print footer at agora (now when not given), read now.
ReceiptSettings receiptSettingsFromSession(const QDateTime& agora = {});

// ---------------------------------------------------------------------------------------------
// Shared pieces of the builders

// A column of a receipt row: its text, aligned in `largura` characters (right or left) and never
// cut, a longer text keeping its length; `antes` goes in front of it when it shares a line with
// the columns before it. A column given with width 0 prints its text as it is.
struct ColunaRecibo {
    ColunaRecibo(std::string texto_, int largura_ = 0, bool direita_ = true, std::string antes_ = {})
        : texto(std::move(texto_)), largura(largura_), direita(direita_), antes(std::move(antes_)) {}
    std::string texto;
    int largura;
    bool direita;
    std::string antes;
};

class ReceiptWriter {
  public:
    explicit ReceiptWriter(const ReceiptSettings& conf) : conf_(conf) {}

    int W() const { return conf_.colunas; }
    Linhas& linhas() { return linhas_; }
    void add(std::string linha) { linhas_.add(std::move(linha)); }
    void add(std::initializer_list<std::string_view> linhas) { linhas_.add(linhas); }
    std::string texto() const { return linhas_.texto(); }

    // Value formats, their results escaped (the masks carry the shop's currency symbol).
    std::string money(double x) const;  // totals mask with the currency symbol
    // A sum of money through the totals mask, every digit it holds (formatMoney); "Valor Invalido"
    // for a sum money cannot hold (nothing).
    std::string dinheiro(std::optional<platform::format::Centesimos4> valor) const;
    std::string qty(double x) const;
    std::string unit(double x) const;
    std::string cash(double x) const;
    // An ISO-8601 text in the company's offset as "dd/mm/yyyy hh:mm"; "" when it does not read.
    std::string dataHora(std::string_view iso) const;
    // A "yyyy-mm-dd" text as a date at midnight; agora when it is not a valid date.
    QDateTime textoParaData(std::string_view texto) const;
    QDateTime agora() const;

    // "</zera>", the fantasy name and the second name in expanded bold, the legal name, the
    // address "street,number" and the phone.
    void cabecalhoEmpresa(platform::json::Object& empresa, const std::string& segundoNome);
    // CLIENTE / address / phone (TelefoneCliente) / document lines; the receipts differ in the
    // address joint and the labels' case.
    void blocoCliente(platform::json::Object& cliente, std::string_view juntaEndereco,
                      std::string_view rotuloTelefone, std::string_view rotuloDocumento);
    // A label and its value on a line of W characters, abre + text + fecha: the label right-aligned
    // in a column of `coluna` characters (cut to it) and the value right-aligned in the rest. A
    // value is never cut: when the rest is narrower than the value, the label's column gives way to
    // it; when the label does not fit beside the value, the label and the value take a line each.
    void linhaValor(std::string_view abre, std::string_view rotulo, int coluna, std::string_view valor,
                    std::string_view fecha);
    // The columns of a row on lines of `largura` characters, each line abre + text + fecha: a
    // column that does not fit after the ones before it starts the next line, aligned in the whole
    // width, so a value is never cut.
    void linhaColunas(std::string_view abre, const std::vector<ColunaRecibo>& colunas, int largura,
                      std::string_view fecha);
    // "<ad>" + label (column of 25) + money(value) + "</ad>" (linhaValor).
    void linhaTotal(std::string_view rotulo, double valor);
    // The same line for a sum of money: dinheiro(valor).
    void linhaSoma(std::string_view rotulo, std::optional<platform::format::Centesimos4> valor);
    // The label, label + ":" (column of 25) + money, without tags (linhaValor).
    void linhaLiquidacao(const std::string& tipo, double valor);
    // "</fn><ad>" + documento, parcela, vencimento and valor in columns of 10, 3, 10 and W - 26.
    void cabecalhoParcelas();
    void linhaParcela(platform::json::Object& parcela);
    // "</linha_simples>", web address, "</linha_simples>", operator, footer, feed and cut.
    void fechamento();

  private:
    const ReceiptSettings& conf_;
    Linhas linhas_;
};

// Escaped text of a member.
inline std::string E(platform::json::Object& o, std::string_view membro) {
    return EscaparTexto(o.str(membro));
}

// The customer's phone in a document: her "fone" (as the terminal sends it and the back office
// answers it), else the first phone of her "fones" list (a person's record), the principal one
// first; "" when there is none. Not escaped.
std::string TelefoneCliente(const platform::json::Object& cliente);

}  // namespace pdv::printing
