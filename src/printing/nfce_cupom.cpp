// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/nfce_cupom.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/escpos/printer.h"
#include "platform/escpos/qr_size.h"
#include "platform/fiscal/leitura.h"
#include "platform/fiscal/qrcode_nfce.h"
#include "platform/fiscal/uf.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_comum.h"
#include "printing/comprovante_venda.h"
#include "printing/fiscal/emissao_fiscal.h"
#include "printing/texto_impressao.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"

namespace pdv::printing {

namespace escpos = platform::escpos;
namespace fiscal = platform::fiscal;
namespace json = platform::json;

namespace {

const std::string kCrLf = "\r\n";

double valor(const fiscal::Decimal& d) {
    return static_cast<double>(d.units()) / std::pow(10.0, d.scale());
}
double valor(const fiscal::OptDecimal& d) {
    return d ? valor(*d) : 0.0;
}

// A quantity or unit value of the note as the receipt prints it, from its exact digits: with the
// decimals the note wrote (trailing zeros dropped), at least the receipt's two, "," as decimal
// separator and the thousands grouped with "."; a whole quantity, when asked, without decimals.
std::string decimaisDaNota(const fiscal::Decimal& d, bool inteiroSemDecimais) {
    const bool inteiro = inteiroSemDecimais && d.rescaled(0) == d;
    const std::string texto = inteiro ? d.text(0) : d.text(2, fiscal::Decimal::kMaxScale);
    const std::size_t sinal = texto.starts_with('-') ? 1 : 0;
    const std::size_t ponto = std::min(texto.find('.'), texto.size());
    std::string out = texto.substr(0, sinal);
    for (std::size_t i = sinal; i < ponto; ++i) {
        if (i > sinal && (ponto - i) % 3 == 0) out += '.';
        out += texto[i];
    }
    if (ponto < texto.size()) out += ',' + texto.substr(ponto + 1);
    return out;
}

// A value padded with blanks to n characters, never cut: the note's digits all print.
std::string ateColuna(const std::string& valor, int n) {
    return TamanhoCaracteres(valor) >= n ? valor : PadRight(valor, n);
}

// The smallest width of the NFC-e's QR code on paper, by the DANFE NFC-e manual.
constexpr double kLarguraMinimaQrMm = 25.0;

// An address wrapped to n columns where its parts end (after each "/"), so no part that fits a
// line is cut; a part longer than a line is cut where the line ends.
std::string quebrarEndereco(std::string_view url, int n) {
    if (n < 1 || TamanhoCaracteres(url) <= n) return std::string(url);
    std::vector<std::string> linhas{""};
    std::size_t inicio = 0;
    while (inicio < url.size()) {
        std::size_t fim = url.find('/', inicio);
        fim = fim == std::string_view::npos ? url.size() : fim + 1;
        std::string parte(url.substr(inicio, fim - inicio));
        inicio = fim;
        if (TamanhoCaracteres(linhas.back()) + TamanhoCaracteres(parte) <= n) {
            linhas.back() += parte;
            continue;
        }
        if (!linhas.back().empty()) linhas.emplace_back();
        while (TamanhoCaracteres(parte) > n) {
            const std::string cabe = PadRight(parte, n);
            linhas.back() = cabe;
            parte.erase(0, cabe.size());
            linhas.emplace_back();
        }
        linhas.back() = parte;
    }
    std::string out;
    for (const std::string& l : linhas) {
        if (l.empty()) continue;
        if (!out.empty()) out += kCrLf;
        out += l;
    }
    return out;
}

std::string aparar(std::string_view t) {
    return std::string(platform::text::trimBlanks(t));
}

// Outside text, escaped; trimmed where the layout trims it.
std::string esc(std::string_view t) {
    return EscaparTexto(t);
}
std::string escT(std::string_view t) {
    return EscaparTexto(aparar(t));
}

std::string substituir(std::string t, std::string_view de, std::string_view para) {
    for (std::size_t p = t.find(de); p != std::string::npos; p = t.find(de, p + para.size()))
        t.replace(p, de.size(), para);
    return t;
}

std::string digitos(int64_t v, int n) {
    std::string s = FormatarInteiro(v < 0 ? -v : v, std::string(static_cast<std::size_t>(n), '0'));
    return s.size() > static_cast<std::size_t>(n) ? s.substr(s.size() - static_cast<std::size_t>(n)) : s;
}

std::string money(double x) {
    return FormatFloatBr(x);
}

// A header of columns, their names split by "|", spread over n characters (PadSpace). One that
// does not fit is broken between its names by the receipts' rule (QuebraLinhas at the separator)
// and each line spread in its turn, so no name is cut (the last one still at the right edge);
// PadSpace cuts at n bytes, so a name's letters of more than one byte take their room in the
// breaking too.
std::string EspalharColunas(std::string_view colunas, int n) {
    const std::string t = aparar(colunas);
    if (TamanhoBytes(t) <= n) return PadSpace(t, n, "|");
    const int largura = std::max(n - (TamanhoBytes(t) - TamanhoCaracteres(t)), 1);
    const std::string quebrado = QuebraLinhas(t, largura, '|');
    std::string r;
    std::size_t inicio = 0;
    while (inicio <= quebrado.size()) {
        std::size_t fim = quebrado.find(kCrLf, inicio);
        if (fim == std::string::npos) fim = quebrado.size();
        std::string linha = quebrado.substr(inicio, fim - inicio);
        if (!linha.empty() && linha.back() == '|') linha.pop_back();
        if (!r.empty()) r += kCrLf;
        // The last name heads the values, which end at the right edge: alone on its line, it ends
        // there too.
        const bool ultima = fim == quebrado.size();
        r += ultima && linha.find('|') == std::string::npos ? PadLeft(linha, n) : PadSpace(linha, n, "|");
        inicio = fim + kCrLf.size();
    }
    return r;
}

// The note's "AAAA-MM-DDThh:mm:ss-03:00" as "dd/mm/aaaa hh:mm:ss", the time left out at midnight;
// "" when it does not read.
std::string dataHora(std::string_view iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return {};
    std::string r = std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" +
                    std::string(iso.substr(0, 4));
    if (iso.size() >= 19 && iso[10] == 'T') {
        const std::string hora(iso.substr(11, 8));
        if (hora != "00:00:00") r += " " + hora;
    }
    return r;
}

std::string comZeros(std::string_view digits, std::size_t n) {
    std::string d = OnlyNumber(digits);
    if (d.size() < n) d.insert(0, n - d.size(), '0');
    return d;
}

std::string formatarCnpj(std::string_view t) {
    const std::string d = comZeros(t, 14);
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
           d.substr(12);
}

std::string formatarCpf(std::string_view t) {
    const std::string d = comZeros(t, 11);
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
}

std::string formatarCep(int cep) {
    const std::string d = comZeros(std::to_string(cep), 8);
    return d.substr(0, 5) + "-" + d.substr(5);
}

// The state registration as the issuer's state writes it: São Paulo's twelve digits in groups of
// three; any other state's as stored.
std::string formatarIe(std::string_view ie, std::string_view uf) {
    const std::string d = OnlyNumber(ie);
    if (uf == "SP" && d.size() == 12)
        return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "." + d.substr(9);
    return aparar(ie);
}

std::string chaveEmGrupos(const std::string& chave) {
    std::string r;
    for (std::size_t i = 0; i < chave.size(); i += 4)
        r += (i ? " " : "") + chave.substr(i, 4);
    return r;
}

// The payment means of tPag, as the receipt names them.
std::string nomePagamento(const std::string& tPag) {
    static const std::pair<const char*, const char*> nomes[] = {
        {"01", "Dinheiro"},
        {"02", "Cheque"},
        {"03", "Cartão de Crédito"},
        {"04", "Cartão de Débito"},
        {"05", "Crédito Loja"},
        {"10", "Vale Alimentação"},
        {"11", "Vale Refeição"},
        {"12", "Vale Presente"},
        {"13", "Vale Combustível"},
        {"14", "Duplicata Mercantil"},
        {"15", "Boleto Bancário"},
        {"16", "Deposito Bancário"},
        {"17", "Pagamento Instantâneo (PIX)"},
        {"18", "Transferência Bancária"},
        {"19", "Programa Fidelidade"},
        {"90", "Sem Pagamento"},
        {"98", "Regime Especial NFF"},
    };
    for (const auto& [codigo, nome] : nomes)
        if (tPag == codigo) return nome;
    return "Outro";
}

std::string nomeBandeira(const std::string& tBand) {
    static const std::pair<const char*, const char*> nomes[] = {
        {"01", "Visa"},   {"02", "MasterCard"}, {"03", "AmericanExpress"}, {"04", "Sorocred"},
        {"05", "Diners"}, {"06", "Elo"},        {"07", "Hipercard"},       {"08", "Aura"},
        {"09", "Cabal"},  {"99", "Outros"},
    };
    for (const auto& [codigo, nome] : nomes)
        if (tBand == codigo) return nome;
    return {};
}

class Danfe {
  public:
    Danfe(const fiscal::ReadNote& nota, const OpcoesDanfeNfce& o) : nota_(nota), n_(nota.note.infNFe), o_(o) {
        W = o.suportaCondensado ? escpos::columnsCondensed(o.impressora)
                                : escpos::columnsNormal(o.impressora);
        C = o.suportaCondensado ? "<c>" : "";
        // A protocol that did not authorise the note is not printed as one.
        nProt_ = nota.authorised() ? aparar(nota.protocolo->nProt) : std::string();
        dhRecbto_ = nota.authorised() ? nota.protocolo->dhRecbto : std::string();
    }

    std::string texto() const {
        std::string t;
        for (const auto& e : buffer_)
            t += e + kCrLf;
        return t;
    }

    bool modoPagina() const {
        return o_.suportaCondensado && escpos::columnsNormal(o_.impressora) >= 48 &&
               escpos::supportsPageMode(o_.impressora.model) && !o_.impressora.ignoreTags;
    }

    void recibo(const std::string& complemento) {
        cabecalho();
        titulo();
        if (o_.imprimeItens) itens();
        totais();
        pagamentos();
        consultaChave();
        const std::string qr = textoQrCode();
        if (modoPagina() && o_.imprimeQRCodeLateral) {
            qrLateral(qr);
        } else {
            add(consumidor(false));
            add(identificacao(false));
            addSe(mensagensFiscais());
            addSe(avisos(' '));
            add(qrCode(qr, false));
        }
        contribuinte();
        rodape(complemento);
    }

    void evento(const EventoNfce& e) {
        cabecalho();
        add("</linha_simples>");
        add("</fn></ce><n>Nota Fiscal para Consumidor Final</n>");
        add("Número: " + digitos(n_.ide.nNF, 9) + " Série: " + digitos(n_.ide.serie, 3));
        add("Emissão: " + dataHora(n_.ide.dhEmi) + "</n>");
        if (valor(n_.total.ICMSTot.vNF) > 0)
            add("Valor Documento: R$ " + money(valor(n_.total.ICMSTot.vNF)) + "</n>");
        add(" ");
        add(C + "CHAVE ACESSO");
        add(chaveEmGrupos(nota_.chave));
        add("</linha_simples>");
        add("</fn><n>EVENTO</n>");
        const int orgao = e.cOrgao != 0 ? e.cOrgao : std::atoi(nota_.chave.substr(0, 2).c_str());
        const std::pair<const char*, std::string> linhas[] = {
            {"Evento:", esc(e.tpEvento)},
            {"Descrição:", esc(e.descricao)},
            {"Orgão:", std::to_string(orgao)},
            {"Ambiente:", e.tpAmbRetorno == 1 ? "PRODUCAO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL"},
            {"Emissão:", dataHora(e.dhEvento)},
            {"Sequencia:", std::to_string(e.nSeqEvento)},
            {"Versão:", esc(e.versao)},
            {"Status:", esc(e.xMotivo)},
            {"Protocolo:", esc(e.nProt)},
            {"Registro:", dataHora(e.dhRegEvento)},
        };
        bool primeira = true;
        for (const auto& [rotulo, v] : linhas) {
            add((primeira ? "</fn></ae>" : "") + PadRight(rotulo, 11) + v);
            primeira = false;
        }
        add("</linha_simples>");
        add(consumidor(false));
        add("</linha_simples>");
        if (!aparar(e.xJust).empty()) {
            add("</linha_simples>");
            add("</fn></ce><n>JUSTIFICATIVA</n>");
            add("</fn></ae>" + esc(e.xJust));
        } else if (!aparar(e.xCorrecao).empty()) {
            add("</linha_simples>");
            add("</fn></ce><n>CORREÇÃO</n>");
            add("</fn></ae>" + esc(e.xCorrecao));
        }
        add(qrCode(textoQrCode(), true));
        rodape({});
    }

    void inutilizacao(const InutilizacaoNfe& i, bool comNota) {
        add("</ce>" + C + "<n>" + QL("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", W) + "</n>");
        add("</ae> Não possui valor fiscal, simples representação do fato indicado abaixo.");
        add("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA");
        add("</linha_simples>");
        if (comNota) {
            cabecalho();
            add("</linha_simples>");
        }
        add("</fn></ce><n>INUTILIZAÇÃO</n>");
        const std::pair<const char*, std::string> linhas[] = {
            {"ÓRGÃO:", std::to_string(i.cUF)},
            {"AMBIENTE:", i.tpAmb == 1 ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL"},
            {"ANO:", std::to_string(i.ano)},
            {"MODELO:", std::to_string(i.modelo)},
            {"SERIE:", std::to_string(i.serie)},
            {"NUM. INUTILIZADA:", std::to_string(i.nNFIni) + " a " + std::to_string(i.nNFFin)},
            {"STATUS:", std::to_string(i.cStat) + " - " + esc(i.xMotivo)},
            {"NÚM. PROTOCOLO:", esc(i.nProt) + " " + dataHora(i.dhRecbto)},
        };
        bool primeira = true;
        for (const auto& [rotulo, v] : linhas) {
            add((primeira ? "</fn></ae>" : "") + PadRight(rotulo, 18) + v);
            primeira = false;
        }
        add("</linha_simples>");
        if (!aparar(i.xJust).empty()) {
            add("</fn></ce><n>JUSTIFICATIVA</n>");
            add("</fn></ae>" + esc(i.xJust));
            add("</linha_simples>");
        }
        rodape({});
    }

  private:
    void add(std::string e) { buffer_.push_back(std::move(e)); }
    void addSe(const std::string& e) {
        if (!aparar(e).empty()) add(e);
    }
    std::string QL(std::string_view t, int n) const { return QuebraLinhas(t, n); }
    std::string PS(std::string_view t) const { return EspalharComValor(t, W); }

    // Lines of a section, each followed by CR LF but the last (the entry ends the line).
    static std::string juntar(const Linhas& l) {
        std::string t = l.texto();
        if (t.size() >= 2) t.resize(t.size() - 2);
        return t;
    }

    void cabecalho() {
        const auto& e = n_.emit;
        const auto& a = e.enderEmit;
        if (modoPagina() && o_.imprimeLogoLateral) {
            cabecalhoLateral();
            return;
        }
        add("</zera></ce></logo>");
        if (o_.imprimeNomeFantasia && !aparar(e.xFant).empty())
            add("</ce><e><n>" + esc(e.xFant) + " </N></e>");
        add("</ce>" + C + QL("CNPJ: " + formatarCnpj(e.CNPJ) + " <n>" + esc(e.xNome) + "</n>", W));
        const std::string endereco = escT(a.xLgr) + ", " + escT(a.nro) + " " + escT(a.xCpl) + " " +
                                     escT(a.xBairro) + " " + escT(a.xMun) + "-" + escT(a.UF) + " " +
                                     formatarCep(a.CEP);
        add(C + QL(endereco, W));
        if (aparar(a.fone).empty())
            add("</ce></fn>" + C + "I.E.: " + esc(formatarIe(e.IE, a.UF)));
        else
            add("</ce></fn>" + C +
                QL("Fone:<n>" + esc(startup::MascaraTelefone(a.fone)) +
                       "</n> I.E.:" + esc(formatarIe(e.IE, a.UF)),
                   W));
    }

    std::string regiao(int esquerda, int topo, int largura, int altura) const {
        return escpos::pageRegion(esquerda, topo, largura, altura, o_.impressora.lineSpacing);
    }

    static int contarLinhas(const std::string& t) {
        int n = 1;
        for (std::size_t p = t.find(kCrLf); p != std::string::npos; p = t.find(kCrLf, p + 2))
            ++n;
        return n;
    }

    void cabecalhoLateral() {
        const auto& e = n_.emit;
        const auto& a = e.enderEmit;
        if (o_.imprimeNomeFantasia && !aparar(e.xFant).empty())
            add("</ce><e><n>" + esc(e.xFant) + " </N></e>");
        const int w = static_cast<int>(W * 0.5);
        std::string T = C +
                        QL("<n>" + esc(e.xNome) + "</n>" + " CNPJ:" + formatarCnpj(e.CNPJ) +
                               " IE:" + esc(formatarIe(e.IE, a.UF)),
                           w) +
                        kCrLf;
        std::string A = escT(a.xLgr);
        if (!aparar(a.nro).empty()) A += ", " + escT(a.nro);
        A += " ";
        if (!aparar(a.xCpl).empty()) A += escT(a.xCpl) + " ";
        if (!aparar(a.xBairro).empty()) A += escT(a.xBairro) + " ";
        A += escT(a.xMun) + "-" + escT(a.UF) + " ";
        if (!aparar(a.fone).empty()) A += "<n>" + esc(startup::MascaraTelefone(aparar(a.fone))) + "</n>";
        T += QL(aparar(A), w);
        const int H = std::max(250, escpos::estimateLinesHeight(contarLinhas(T), o_.impressora));
        add("</zera><mp>" + regiao(0, 0, 270, H) + "</logo>");
        add(regiao(270, 0, 325, H) + T + "</mp>");
    }

    void titulo() {
        add("</linha_simples>");
        add("</ce>" + C + "<n>" + QL("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", W) +
            "</n>");
        addSe(avisos('='));
    }

    void itens() {
        add("</ae>" + C + EspalharColunas("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", W));
        for (const auto& det : n_.det) {
            const auto& p = det.prod;
            const std::string numero = digitos(det.nItem, 3);
            const std::string ean = aparar(p.cEAN);
            const std::string codigo =
                esc(o_.imprimeCodigoEan && !ean.empty() && ean != "SEM GTIN" ? ean : aparar(p.cProd));
            std::string descricao = esc(p.xProd);
            if (!o_.infAdProdSeparadamente && !aparar(det.infAdProd).empty())
                descricao += kCrLf + substituir(esc(det.infAdProd), ";", kCrLf);
            if (o_.imprimeXPedNItemPed && (!p.xPed.empty() || !p.nItemPed.empty()))
                descricao +=
                    substituir(";N.Pedido = " + esc(p.xPed) + "  N.Item = " + esc(p.nItemPed), ";", kCrLf);
            const double q = valor(p.qCom);
            const std::string quantidade = decimaisDaNota(p.qCom, true);
            const std::string unidade = escT(p.uCom);
            const std::string unitario = decimaisDaNota(p.vUnCom, false);
            const std::string total = money(valor(p.vProd));
            if (o_.imprimeEmUmaLinha) {
                std::string linha = numero + " " + codigo + " [DesProd] " + quantidade + " " + unidade +
                                    " X " + unitario + " " + total;
                std::string resto;
                if (const auto pos = descricao.find(kCrLf); pos != std::string::npos) {
                    resto = descricao.substr(pos + 2);
                    descricao.resize(pos);
                }
                const int livre = W - TamanhoCaracteres(linha) + 9;
                const auto marca = linha.find("[DesProd]");
                const int antes = TamanhoCaracteres(std::string_view(linha).substr(0, marca));
                linha.replace(marca, 9, PadRight(descricao, livre));
                if (!resto.empty())
                    linha += kCrLf + std::string(static_cast<std::size_t>(antes), ' ') + resto;
                add("</ae>" + C + linha);
            } else {
                add("</ae>" + C + numero + " " + codigo + " " + descricao);
                const std::string segunda = W < 48
                                                ? quantidade + "|" + unidade + " X " + unitario + "|" + total
                                                : ateColuna(quantidade, 15) + " " + PadRight(unidade, 6) +
                                                      " X " + ateColuna(unitario, 13) + "|" + total;
                add("</ae>" + C + PS(segunda));
            }
            if (o_.imprimeDescAcrescItem) {
                const double desc = valor(p.vDesc), frete = valor(p.vFrete);
                const double acrescimo = valor(p.vOutro) + valor(p.vSeg);
                const double liquido = q * valor(p.vUnCom) + acrescimo + frete - desc;
                if (desc > 0) {
                    const std::string cauda = acrescimo + frete > 0 ? "" : "|" + money(liquido);
                    add("</ae>" + C + PS("Desconto " + PadLeft(FormatFloatBr(desc, "-,0.00"), 15) + cauda));
                }
                if (frete > 0) {
                    const std::string cauda = acrescimo > 0 ? "" : "|" + money(liquido);
                    add("</ae>" + C + PS("Frete " + PadLeft(FormatFloatBr(frete, "+,0.00"), 15) + cauda));
                }
                if (acrescimo > 0)
                    add("</ae>" + C +
                        PS("Acréscimo " + PadLeft(FormatFloatBr(acrescimo, "+,0.00"), 15) + "|" +
                           money(liquido)));
            }
            if (o_.infAdProdSeparadamente && !aparar(det.infAdProd).empty()) add(C + esc(det.infAdProd));
        }
    }

    void totais() {
        const auto& t = n_.total.ICMSTot;
        add("</linha_simples>");
        const bool largo = W >= 46;
        const std::string E = largo ? "<e>" : "", E2 = largo ? "</e>" : "";
        const int k = largo ? 2 : 1;
        const std::string S = o_.imprimeDescAcrescItem ? " total" : "";
        const double desc = valor(t.vDesc), frete = valor(t.vFrete), outro = valor(t.vOutro),
                     seg = valor(t.vSeg);
        const bool ajustado = desc > 0 || frete + outro + seg > 0;
        add(C + PS("Qtde. total de itens|" + digitos(static_cast<int64_t>(n_.det.size()), 3)));
        const std::string valorTotal =
            "Valor total R$|" + money(valor(t.vProd) + valor(n_.total.ISSQNtot.vServ));
        if (ajustado)
            add(C + PS(valorTotal));
        else
            add("</ae>" + C + E + EspalharComValor(valorTotal, W / k) + E2);
        if (desc > 0) add(C + PS("Desconto" + S + "|" + FormatFloatBr(desc, "-,0.00")));
        if (seg + outro > 0) add(C + PS("Acréscimo" + S + "|" + FormatFloatBr(seg + outro, "+,0.00")));
        if (frete > 0) add(C + PS("Frete" + S + "|" + FormatFloatBr(frete, "+,0.00")));
        if (ajustado)
            add("</ae>" + C + E + EspalharComValor("Valor a Pagar R$|" + money(valor(t.vNF)), W / k) + E2);
    }

    void pagamentos() {
        add(C + PS("FORMA DE PAGAMENTO | VALOR PAGO R$"));
        for (const auto& p : n_.pag.detPag) {
            std::string nome = nomePagamento(p.tPag);
            if (nome == "Outro" && !aparar(p.xPag).empty()) nome = esc(p.xPag);
            std::string descricao = nome + " ";
            const bool cartao = (p.tPag == "03" || p.tPag == "04") && p.card &&
                                (p.card->tpIntegra == 1 || !aparar(p.card->cAut).empty());
            const std::string bandeira = cartao ? nomeBandeira(p.card->tBand) : std::string();
            descricao += bandeira + " ";
            add(C + PS(descricao + "|" + money(valor(p.vPag))));
        }
        const double troco = valor(n_.pag.vTroco) > 0 ? valor(n_.pag.vTroco) : o_.troco;
        if (troco > 0) add(C + PS("Troco R$|" + money(troco)));
    }

    void consultaChave() {
        add("</linha_simples>");
        add("</ce>" + C + "<n>Consulte pela Chave de Acesso em</n>");
        std::string url = nota_.note.infNFeSupl ? aparar(nota_.note.infNFeSupl->urlChave) : std::string();
        if (url.empty()) url = fiscal::nfceAddresses(fiscal::ufOfCode(n_.ide.cUF), n_.ide.tpAmb).urlChave;
        add("</ce>" + C + quebrarEndereco(esc(url), W));
        add("</ce>" + C + QL(chaveEmGrupos(nota_.chave), W));
    }

    std::string textoQrCode() const {
        const std::string qr = nota_.note.infNFeSupl ? aparar(nota_.note.infNFeSupl->qrCode) : std::string();
        if (qr.empty()) throw std::runtime_error("XML da NFC-e sem o QR Code (infNFeSupl)");
        return nota_.note.infNFeSupl->qrCode;
    }

    // The fiscal notices; fill '=' after the title, ' ' in the plain layout, '\0' beside the QR code.
    std::string avisos(char preencher) {
        add("</linha_simples>");
        Linhas l;
        const int w = preencher ? W : W / 2;
        if (n_.ide.tpAmb == 2)
            l.add("</ce>" + C + "<n>" + QL("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", w) +
                  "</n>");
        const int normais = escpos::columnsNormal(o_.impressora);
        if (n_.ide.tpEmis != 1 && nProt_.empty()) {
            const std::string T = "EMITIDA EM CONTINGÊNCIA";
            if (!preencher)
                l.add("</ce></fn><n>" + QL(T, static_cast<int>(normais * 0.5)) + "</n>");
            else if (normais >= 46)
                l.add("</ce></fn><e><n>" + QL(T, escpos::columnsExpanded(o_.impressora)) + "</n></e>");
            else
                l.add("</ce></fn><n>" + QL(T, normais) + "</n>");
            if (preencher)
                l.add(C + "<n>" + PadCenter(" Pendente de autorização ", W, preencher) + "</n>");
            else
                l.add("</ce>" + C + "<n>Pendente de autorização</n>");
        } else if (n_.ide.tpEmis == 1 && nProt_.empty()) {
            // A note the authority did not authorise says so wherever it is printed.
            l.add("</ce>" + C + "<n>" + QL("NFC-e NÃO AUTORIZADA - SEM VALOR FISCAL", w) + "</n>");
        }
        return juntar(l);
    }

    std::string consumidor(bool lateral) {
        add("</linha_simples>");
        const int w = lateral ? static_cast<int>(W * 0.5) : W;
        Linhas l;
        const fiscal::Dest vazio;
        const fiscal::Dest& d = n_.dest ? *n_.dest : vazio;
        const std::string documento = !d.CNPJ.empty() ? d.CNPJ : d.CPF;
        if (d.idEstrangeiro.empty() && documento.empty()) {
            l.add(C + "CONSUMIDOR NÃO IDENTIFICADO");
            return juntar(l);
        }
        std::string T;
        if (!d.idEstrangeiro.empty())
            T = "CONSUMIDOR - Id. Estrangeiro " + esc(d.idEstrangeiro);
        else if (TamanhoCaracteres(aparar(documento)) <= 11)
            T = "CONSUMIDOR - CPF " + formatarCpf(documento);
        else
            T = "CONSUMIDOR - CNPJ " + formatarCnpj(documento);
        l.add("</ce>" + C + "<n>" + QL(T, w) + "</n> ");
        l.add(QL(escT(d.xNome), w));
        if (d.enderDest) {
            const auto& a = *d.enderDest;
            const std::string A = escT(a.xLgr) + " " + (aparar(a.xLgr).empty() ? "" : escT(a.nro)) + " " +
                                  escT(a.xCpl) + " " + escT(a.xBairro) + " " + escT(a.xMun) + " " +
                                  escT(a.UF);
            if (!aparar(A).empty()) l.add(C + QL(aparar(A), w));
        }
        return juntar(l);
    }

    std::string identificacao(bool lateral) {
        add("</linha_simples>");
        const int w = lateral ? static_cast<int>(W * 0.5) : W;
        const std::string sep = lateral ? kCrLf : " ";
        std::string R = "</ce>" + C + "<n>";
        std::string L1 = "NFC-e nº " + digitos(n_.ide.nNF, 9) + " Série " + digitos(n_.ide.serie, 3) + "|" +
                         dataHora(n_.ide.dhEmi) + "</n>";
        if (nProt_.empty()) L1 += o_.viaConsumidor ? "|Via Consumidor" : "|Via Empresa";
        R += QL(substituir(L1, "|", sep), w) + kCrLf;
        // Only an authorised note shows a protocol.
        if (!nProt_.empty()) {
            R += QL(substituir(C + "<n>Protocolo de Autorização:</n>|" + esc(nProt_), "|", sep), w) + kCrLf;
            if (!dataHora(dhRecbto_).empty())
                R += QL(substituir(C + "<n>Data de Autorização</n>|" + dataHora(dhRecbto_), "|", sep), w) +
                     kCrLf;
        }
        return R + "</fn>";
    }

    std::string mensagensFiscais() {
        add("</linha_simples>");
        Linhas l;
        if (n_.infAdic && !aparar(n_.infAdic->infAdFisco).empty())
            l.add(C + substituir(escT(n_.infAdic->infAdFisco), ";", kCrLf));
        if (nota_.protocolo && !aparar(nota_.protocolo->xMsg).empty()) l.add(C + escT(nota_.protocolo->xMsg));
        return juntar(l);
    }

    // The module width that prints the QR code (error level L, as its tags say) at least 25 mm
    // wide: the configured width or more.
    int larguraModuloQr(const std::string& qr) const {
        return escpos::qrModuleWidthFor(qr, 0, kLarguraMinimaQrMm, o_.impressora);
    }

    std::string qrCode(const std::string& qr, bool legendas) const {
        Linhas l;
        if (legendas) l.add({"</fn></linha_simples>", "</ce>Consulta via leitor de QR Code"});
        l.add("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
              std::to_string(larguraModuloQr(qr)) + "</qrcode_largura><qrcode>" + esc(qr) + "</qrcode>");
        if (legendas) {
            l.add(C + "Protocolo de Autorização");
            l.add(C + esc(nProt_) + " " + dataHora(dhRecbto_) + "</fn>");
            l.add("</linha_simples>");
        }
        return juntar(l);
    }

    void qrLateral(const std::string& qr) {
        add(" ");
        Linhas coletado;
        coletado.add("");
        coletado.add(consumidor(true));
        coletado.add(identificacao(true));
        const std::string fiscais = mensagensFiscais();
        if (!fiscais.empty()) coletado.add(fiscais);
        const std::string avisosTexto = avisos('\0');
        if (!avisosTexto.empty()) coletado.add(avisosTexto);
        const std::string texto = juntar(coletado);
        escpos::Settings comoImpresso = o_.impressora;
        comoImpresso.qr.moduleWidth = larguraModuloQr(qr);
        const int hq = escpos::estimateQrHeight(qr, comoImpresso);
        const int ht = escpos::estimateLinesHeight(contarLinhas(texto), o_.impressora);
        const int H = std::max(hq, ht);
        const int m = static_cast<int>(std::max(0, 270 - static_cast<int>(hq * 0.5)) * 0.5);
        add("<mp>" + regiao(m, 0, 270 - m, H) + qrCode(qr, false));
        add(regiao(270, 0, 325, H) + texto + "</mp>");
    }

    // The contributor's texts and the approximate taxes, broken to the paper's width with their
    // amounts whole.
    void contribuinte() {
        if (n_.infAdic) {
            if (o_.imprimeInfContr)
                for (const auto& obs : n_.infAdic->obsCont)
                    add(C + QuebraComValores(
                                substituir(escT(obs.xCampo) + ": " + escT(obs.xTexto), ";", kCrLf), W));
            if (!aparar(n_.infAdic->infCpl).empty())
                add(C + QuebraComValores(substituir(esc(n_.infAdic->infCpl), ";", kCrLf), W));
        }
        using T = OpcoesDanfeNfce::Tributos;
        const double soma = o_.tributosFederais + o_.tributosEstaduais + o_.tributosMunicipais;
        const double vTotTrib = valor(n_.total.ICMSTot.vTotTrib);
        if (o_.tributos == T::Nenhum) return;
        if (o_.tributos == T::Separadamente && soma > 0) {
            add(C + QuebraComValores("Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + money(soma) +
                                         " Federal R$ " + money(o_.tributosFederais) + " Estadual R$ " +
                                         money(o_.tributosEstaduais) + " Municipal R$ " +
                                         money(o_.tributosMunicipais),
                                     W));
        } else if (vTotTrib > 0) {
            add(C + QuebraComValores(
                        "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " + money(vTotTrib), W));
        }
    }

    void rodape(const std::string& complemento) {
        if (!o_.sistema.empty()) add("</ce>" + C + QL(esc(o_.sistema), W));
        if (!o_.site.empty()) add("</ce>" + C + QL(esc(o_.site), W));
        if (!complemento.empty()) {
            std::string bloco = complemento;
            if (bloco.size() >= 2 && bloco.compare(bloco.size() - 2, 2, kCrLf) == 0)
                bloco.resize(bloco.size() - 2);
            add(bloco);
        }
        add("</pular_linhas>");
    }

    const fiscal::ReadNote& nota_;
    const fiscal::InfNFe& n_;
    const OpcoesDanfeNfce& o_;
    int W = 48;
    std::string C;
    std::string nProt_;
    std::string dhRecbto_;
    std::vector<std::string> buffer_;
};

}  // namespace

std::string MontarDanfeNfce(const fiscal::ReadNote& nota, const OpcoesDanfeNfce& opcoes,
                            const std::string& complemento) {
    Danfe d(nota, opcoes);
    d.recibo(complemento);
    return d.texto();
}

std::string MontarEventoNfce(const fiscal::ReadNote& nota, const EventoNfce& evento,
                             const OpcoesDanfeNfce& opcoes) {
    Danfe d(nota, opcoes);
    d.evento(evento);
    return d.texto();
}

std::string MontarInutilizacaoNfe(const fiscal::ReadNote* nota, const InutilizacaoNfe& inutilizacao,
                                  const OpcoesDanfeNfce& opcoes) {
    static const fiscal::ReadNote semNota;
    Danfe d(nota ? *nota : semNota, opcoes);
    d.inutilizacao(inutilizacao, nota != nullptr);
    return d.texto();
}

namespace {

// The SAT's means of payment (cMP), as the extract names them.
std::string nomeMeioSat(const std::string& cMP) {
    return nomePagamento(cMP);
}

std::string dataHoraSat(const std::string& dEmi, const std::string& hEmi) {
    if (dEmi.size() != 8) return {};
    std::string r = dEmi.substr(6, 2) + "/" + dEmi.substr(4, 2) + "/" + dEmi.substr(0, 4);
    if (hEmi.size() == 6) r += " - " + hEmi.substr(0, 2) + ":" + hEmi.substr(2, 2) + ":" + hEmi.substr(4, 2);
    return r;
}

}  // namespace

std::string MontarExtratoSat(const fiscal::ReadCfe& cfe, const OpcoesDanfeNfce& o) {
    const int W =
        o.suportaCondensado ? escpos::columnsCondensed(o.impressora) : escpos::columnsNormal(o.impressora);
    const std::string C = o.suportaCondensado ? "<c>" : "";
    const auto PS = [W](std::string_view t) { return EspalharComValor(t, W); };
    Linhas l;
    l.add("</zera></ce></logo>");
    if (!aparar(cfe.emitXFant).empty()) l.add("</ce><n>" + escT(cfe.emitXFant) + "</n>");
    l.add("</ce>" + C + QuebraLinhas(escT(cfe.emitXNome), W));
    std::string endereco = escT(cfe.emitXLgr);
    if (!aparar(cfe.emitNro).empty()) endereco += ", " + escT(cfe.emitNro);
    if (!aparar(cfe.emitXBairro).empty()) endereco += " " + escT(cfe.emitXBairro);
    if (!aparar(cfe.emitXMun).empty()) endereco += " " + escT(cfe.emitXMun);
    if (!aparar(cfe.emitCEP).empty()) endereco += " " + escT(cfe.emitCEP);
    if (!aparar(endereco).empty()) l.add("</ce>" + C + QuebraLinhas(aparar(endereco), W));
    std::string documentos = "CNPJ: " + formatarCnpj(cfe.emitCNPJ) + " IE: " + escT(cfe.emitIE);
    if (!aparar(cfe.emitIM).empty()) documentos += " IM: " + escT(cfe.emitIM);
    l.add("</ce>" + C + QuebraLinhas(documentos, W));
    l.add("</linha_simples>");
    l.add("</ce><n>Extrato No. " + digitos(cfe.nCFe, 6) + "</n>");
    l.add("</ce><n>CUPOM FISCAL ELETRÔNICO - SAT</n>");
    if (cfe.tpAmb == 2)
        l.add("</ce>" + C + "<n>" +
              QuebraLinhas("EXTRATO EMITIDO EM AMBIENTE DE TESTE - SEM VALOR FISCAL", W) + "</n>");
    l.add("</linha_simples>");
    const std::string documento = !cfe.destCNPJ.empty()  ? formatarCnpj(cfe.destCNPJ)
                                  : !cfe.destCPF.empty() ? formatarCpf(cfe.destCPF)
                                                         : std::string("não informado");
    l.add("</ae>" + C + "CPF/CNPJ do Consumidor: " + documento);
    if (!aparar(cfe.destXNome).empty()) l.add("</ae>" + C + "Razão Social/Nome: " + escT(cfe.destXNome));
    l.add("</linha_simples>");
    l.add("</ae>" + C + EspalharColunas("#|COD|DESC|QTD|UN|VL UN R$|(VL TR R$)*|VL ITEM R$", W));
    for (const auto& i : cfe.det) {
        const double q = valor(i.qCom);
        const std::string quantidade = FormatFloatBr(q, q == std::floor(q) ? "#,##0" : "#,##0.000");
        std::string tributo;
        if (valor(i.vItem12741) > 0) tributo = " (" + money(valor(i.vItem12741)) + ")";
        l.add("</ae>" + C + digitos(i.nItem, 3) + " " + escT(i.cProd) + " " + escT(i.xProd));
        l.add("</ae>" + C +
              PS(quantidade + " " + escT(i.uCom) + " X " + FormatFloatBr(valor(i.vUnCom), "#,##0.00") +
                 tributo + "|" + money(valor(i.vProd))));
        if (valor(i.vDesc) > 0)
            l.add("</ae>" + C + PS("Desconto sobre item|" + FormatFloatBr(valor(i.vDesc), "-,0.00")));
        if (valor(i.vOutro) > 0)
            l.add("</ae>" + C + PS("Acréscimo sobre item|" + FormatFloatBr(valor(i.vOutro), "+,0.00")));
    }
    l.add("</linha_simples>");
    const bool ajustado = valor(cfe.vDesc) > 0 || valor(cfe.vAcresSubtot) > 0;
    if (ajustado) l.add("</ae>" + C + PS("Total bruto de itens|" + money(valor(cfe.vProd))));
    if (valor(cfe.vDesc) > 0)
        l.add("</ae>" + C + PS("Desconto sobre subtotal|" + FormatFloatBr(valor(cfe.vDesc), "-,0.00")));
    if (valor(cfe.vAcresSubtot) > 0)
        l.add("</ae>" + C +
              PS("Acréscimo sobre subtotal|" + FormatFloatBr(valor(cfe.vAcresSubtot), "+,0.00")));
    l.add("</ae><e>" +
          EspalharComValor("TOTAL R$|" + money(valor(cfe.vCFe)), escpos::columnsExpanded(o.impressora)) +
          "</e>");
    for (const auto& p : cfe.pgto)
        l.add("</ae>" + C + PS(nomeMeioSat(p.cMP) + "|" + money(valor(p.vMP))));
    if (valor(cfe.vTroco) > 0) l.add("</ae>" + C + PS("Troco R$|" + money(valor(cfe.vTroco))));
    l.add("</linha_simples>");
    if (!aparar(cfe.infCpl).empty())
        l.add("</ae>" + C + QuebraComValores(substituir(escT(cfe.infCpl), ";", kCrLf), W));
    for (const auto& obs : cfe.obsFisco)
        l.add("</ae>" + C + QuebraComValores(escT(obs.xCampo) + ": " + escT(obs.xTexto), W));
    if (valor(cfe.vCFeLei12741) > 0)
        l.add("</ae>" + C +
              QuebraComValores("*Valor aproximado dos tributos deste cupom (Lei Federal 12.741/12): R$ " +
                                   money(valor(cfe.vCFeLei12741)),
                               W));
    l.add("</linha_simples>");
    l.add("</ce>" + C + "<n>SAT No. " + escT(cfe.nserieSAT) + "</n>");
    l.add("</ce>" + C + dataHoraSat(cfe.dEmi, cfe.hEmi));
    l.add("</ce>" + C + QuebraLinhas(chaveEmGrupos(cfe.chave), W));
    // The QR code of the extract: key, emission, total, consumer's document and the SAT's signature.
    const std::string consumidor = !cfe.destCNPJ.empty() ? cfe.destCNPJ : cfe.destCPF;
    const std::string qr = cfe.chave + "|" + cfe.dEmi + cfe.hEmi + "|" + cfe.vCFe.text(2) + "|" + consumidor +
                           "|" + cfe.assinaturaQRCODE;
    l.add("</ce><qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
          std::to_string(o.impressora.qr.moduleWidth) + "</qrcode_largura><qrcode>" + esc(qr) + "</qrcode>");
    l.add("</ce>" + C + "Consulte o QR Code pelo aplicativo \"De olho na nota\"");
    if (!o.sistema.empty()) l.add("</ce>" + C + QuebraLinhas(esc(o.sistema), W));
    if (!o.site.empty()) l.add("</ce>" + C + QuebraLinhas(esc(o.site), W));
    l.add("</pular_linhas>");
    l.add("</corte_total>");
    return l.texto();
}

// ---------------------------------------------------------------------------------------------
// The session's prints

namespace {

// The printer of the session's configuration, opened for one print; no port is an error.
escpos::PrinterConfig impressoraDaSessao(const std::string& trabalho) {
    escpos::PrinterConfig c = startup::printerConfigFrom(startup::Sessao().Config);
    if (c.port.empty()) throw std::runtime_error("Porta da impressora não configurada");
    c.options.jobName = trabalho;
    return c;
}

// Every line fitted to the paper as the session's other prints are (escpos::fitToPaper): the
// receipt's own lines already fit; an event's or a voiding's long texts are broken at blanks.
void imprimirTexto(const escpos::PrinterConfig& c, const std::string& texto) {
    escpos::PosPrinter impressora(c);
    impressora.open();
    impressora.print(escpos::fitToPaper(texto, c.settings));
    impressora.close();
}

}  // namespace

void ImprimirNfceSessao(json::Object& documento, const json::Object& auxiliar) {
    const escpos::PrinterConfig c = impressoraDaSessao("NFC-e");
    const fiscal::ReadNote nota = fiscal::readNote(XmlDocumentoFiscal(documento));
    OpcoesDanfeNfce o;
    o.impressora = c.settings;
    o.sistema = std::string(kMakerWebAddress);
    o.site = " ";
    o.imprimeNomeFantasia = true;
    ReceiptSettings conf = receiptSettingsFromSession();
    json::Object bloco = auxiliar;
    imprimirTexto(c, MontarDanfeNfce(nota, o, MontarComplementoNfce(bloco, conf)));
}

void ImprimirSatSessao(json::Object& documento, const json::Object&) {
    const escpos::PrinterConfig c = impressoraDaSessao("CF-e SAT");
    const fiscal::ReadCfe cfe = fiscal::readCfe(XmlDocumentoFiscal(documento));
    OpcoesDanfeNfce o;
    o.impressora = c.settings;
    o.sistema = "visite nosso site >> " + std::string(kMakerWebAddress);
    o.site = " ";
    imprimirTexto(c, MontarExtratoSat(cfe, o));
}

}  // namespace pdv::printing
