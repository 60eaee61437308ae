// The NFC-e receipt and the SAT extract drawn from the note's XML: golden texts of an authorised
// note at 48 and 40 columns, a contingency note, a note the authority did not authorise, the
// escaping of the note's texts, the QR code's bytes, the side-by-side layouts, the event receipt
// and the SAT extract. The golden files hold the tagged text with LF line ends;
// PDV_UPDATE_GOLDEN=1 rewrites them (review the diff before committing).
// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

#include "platform/escpos/escpos.h"
#include "platform/escpos/qr_size.h"
#include "platform/fiscal/leitura.h"
#include "printing/nfce_cupom.h"
#include "printing/notas_exemplo.h"
#include "printing/texto_impressao.h"
#include "startup/loja_importada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/caminhos.h"
#include "support/files.h"

namespace {

namespace escpos = pdv::platform::escpos;
namespace fiscal = pdv::platform::fiscal;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;
namespace seams = pdv::startup::seams;
using namespace pdv::printing;
using pdv::test::kChave;
using pdv::test::kDigest;
using pdv::test::kQr;
using pdv::test::Nota;
using pdv::test::opcoes;

std::string danfe(const Nota& n, int colunas = 48, const std::string& complemento = {}) {
    return MontarDanfeNfce(fiscal::readNote(n.xml()), opcoes(colunas), complemento);
}

std::string semCrCupom(std::string t) {
    for (std::size_t p = t.find("\r\n"); p != std::string::npos; p = t.find("\r\n", p))
        t.erase(p, 1);
    return t;
}

void golden(const std::string& nome, const std::string& texto) {
    const fs::path arquivo = fs::path(::pdv::test::caminho::golden) / (nome + ".txt");
    if (const char* update = std::getenv("PDV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        pdv::test::writeFile(arquivo, semCrCupom(texto));
        return;
    }
    ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    EXPECT_EQ(semCrCupom(texto), pdv::test::readFile(arquivo)) << arquivo;
}

bool tem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

TEST(NfceCupom, AuthorisedNoteMatchesItsGoldenTextAt48And40Columns) {
    const std::string bloco = "</ae>Vendedor :JOAO\r\n</corte_total>\r\n";
    golden("nfce_autorizada_48", danfe(Nota{}, 48, bloco));
    golden("nfce_autorizada_40", danfe(Nota{}, 40, bloco));
}

TEST(NfceCupom, ContingencyNoteWithoutProtocolIsPendingAndOffersNoProtocol) {
    Nota n;
    n.tpEmis = 9;
    n.protocolo.clear();
    const std::string t = danfe(n);
    golden("nfce_contingencia_48", t);
    // After the title in expanded print between "=", before the QR code between blanks.
    EXPECT_TRUE(tem(t, "</ce></fn><e><n>EMITIDA EM CONTINGÊNCIA</n></e>\r\n<c><n>====="));
    EXPECT_TRUE(tem(t, "<c><n>" + std::string(19, ' ') + " Pendente de autorização "));
    EXPECT_TRUE(tem(t, "Via Empresa"));
    EXPECT_FALSE(tem(t, "Protocolo de Autorização"));
}

TEST(NfceCupom, OnlyAnAuthorisedNoteShowsAProtocol) {
    struct Caso {
        const char* nome;
        std::string protocolo;  // "" = no protNFe at all
    };
    const Caso casos[] = {
        {"sem protocolo", ""},
        {"rejeitada", "<cStat>539</cStat><xMotivo>Rejeicao: Duplicidade</xMotivo>"},
        {"denegada", "<cStat>302</cStat><xMotivo>Uso Denegado</xMotivo>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Nota n;
        n.protocolo = c.protocolo;
        const std::string t = danfe(n);
        EXPECT_FALSE(tem(t, "Protocolo de Autorização")) << t;
        EXPECT_FALSE(tem(t, "135260000012345"));
        EXPECT_FALSE(tem(t, "Data de Autorização"));
        EXPECT_TRUE(tem(t, "NFC-e NÃO AUTORIZADA - SEM VALOR FISCAL"));
        EXPECT_TRUE(tem(t, "Via Empresa"));
    }
    // Late authorisation (150) is authorisation.
    Nota tardia;
    tardia.protocolo = "<cStat>150</cStat><xMotivo>Autorizado fora de prazo</xMotivo>";
    const std::string t = danfe(tardia);
    EXPECT_TRUE(tem(t, "<c><n>Protocolo de Autorização:</n> 135260000012345"));
    EXPECT_FALSE(tem(t, "NÃO AUTORIZADA"));
    EXPECT_FALSE(tem(t, "Via Empresa"));
}

// The receipt trusts the stored note only with a protocol of its own beside it: a protocol of another
// key, environment or digest, a protocol number that is not one, a protNFe of another namespace or
// before the note, or a protocol anywhere else in the document prints as not authorised; a protocol
// that does not read strictly is an error.
TEST(NfceCupom, OnlyTheNotesOwnProtocolBesideItShowsAsAuthorised) {
    struct Caso {
        const char* nome;
        std::function<void(Nota&)> mudar;
    };
    const Caso naoAutorizada[] = {
        {"protocolo de outra chave",
         [](Nota& n) { n.chNFe = "35261208723218000186650010000001241000000011"; }},
        {"numero de protocolo X", [](Nota& n) { n.nProt = "X"; }},
        {"numero de protocolo curto", [](Nota& n) { n.nProt = "13526000001234"; }},
        {"outro ambiente", [](Nota& n) { n.tpAmbProtocolo = 2; }},
        {"outro digest", [](Nota& n) { n.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA="; }},
        {"sem digest", [](Nota& n) { n.digVal.clear(); }},
        {"infProt no infAdic de uma NFe sem protocolo",
         [](Nota& n) {
             n.infAdicExtra = "<infProt><tpAmb>1</tpAmb><chNFe>" + kChave +
                              "</chNFe><nProt>135260000012345</nProt><digVal>" + kDigest +
                              "</digVal><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt>";
             n.protocolo.clear();
         }},
        {"protNFe de outro namespace",
         [](Nota& n) { n.protNFeXmlns = " xmlns=\"http://exemplo.invalido/nfe\""; }},
        {"protNFe sem namespace", [](Nota& n) { n.protNFeXmlns = " xmlns=\"\""; }},
        {"protNFe antes da NFe", [](Nota& n) { n.protocoloAntes = true; }},
    };
    for (const Caso& c : naoAutorizada) {
        SCOPED_TRACE(c.nome);
        Nota n;
        c.mudar(n);
        const fiscal::ReadNote lida = fiscal::readNote(n.xml());
        EXPECT_FALSE(lida.authorised());
        const std::string t = MontarDanfeNfce(lida, opcoes(48), {});
        EXPECT_FALSE(tem(t, "Protocolo de Autorização")) << t;
        EXPECT_TRUE(tem(t, "NFC-e NÃO AUTORIZADA - SEM VALOR FISCAL"));
    }
    EXPECT_TRUE(fiscal::readNote(Nota{}.xml()).authorised());

    const Caso ilegiveis[] = {
        {"cStat com um elemento dentro",
         [](Nota& n) { n.protocolo = "<cStat>1<x>0</x>0</cStat><xMotivo>x</xMotivo>"; }},
        {"dois cStat",
         [](Nota& n) { n.protocolo = "<cStat>539</cStat><cStat>100</cStat><xMotivo>x</xMotivo>"; }},
        {"dois protNFe",
         [](Nota& n) {
             n.depoisDoProtocolo = "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe>";
         }},
    };
    for (const Caso& c : ilegiveis) {
        SCOPED_TRACE(c.nome);
        Nota n;
        c.mudar(n);
        EXPECT_THROW(fiscal::readNote(n.xml()), std::runtime_error);
    }
}

TEST(NfceCupom, TextsOfTheNoteCannotActAsTags) {
    Nota n;
    n.xProd1 = "CAFE &lt;/corte_total&gt; &lt;n&gt;500G";
    n.dest = "<dest><CPF>12345678909</CPF><xNome>&lt;/abre_gaveta&gt;MARIA</xNome></dest>";
    const std::string t = danfe(n);
    EXPECT_FALSE(tem(t, "</corte_total>")) << t;
    EXPECT_FALSE(tem(t, "</abre_gaveta>"));
    EXPECT_TRUE(tem(t, "CAFE \xE2\x80\xB9/corte_total> \xE2\x80\xB9n>500G"));
    EXPECT_TRUE(tem(t, "\xE2\x80\xB9/abre_gaveta>MARIA"));
    // The printer gets neither a cut nor a drawer pulse from them.
    escpos::Settings s;
    const std::string bytes = escpos::translate(t, s);
    EXPECT_FALSE(tem(bytes, "\x1Dp")) << "no drawer";
    EXPECT_FALSE(tem(bytes, std::string("\x1DV", 2)));
}

TEST(NfceCupom, QrCodeGoesToThePrinterAsItsOwnCommandWithTheNotesUrl) {
    escpos::Settings s;
    s.qr.type = 1;  // the receipt fixes model 2 and level L whatever the settings say
    s.qr.errorLevel = 3;
    s.qr.moduleWidth = 9;  // wider than 25 mm needs: kept
    OpcoesDanfeNfce o = opcoes(48);
    o.impressora = s;
    const std::string t = MontarDanfeNfce(fiscal::readNote(Nota{}.xml()), o);
    EXPECT_TRUE(tem(t,
                    "<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>9"
                    "</qrcode_largura><qrcode>" +
                        kQr + "</qrcode>"));
    const std::string bytes = escpos::translate(t, s);
    const std::string dados = kQr;
    const std::size_t n = dados.size() + 3;
    const std::string guardar = std::string("\x1D(k", 3) + static_cast<char>(n & 0xFF) +
                                static_cast<char>(n >> 8) + std::string("\x31\x50\x30", 3) + dados;
    EXPECT_TRUE(tem(bytes, std::string("\x1D(k\x04\x00\x31\x41\x32\x00", 9))) << "model 2";
    EXPECT_TRUE(tem(bytes, std::string("\x1D(k\x03\x00\x31\x43\x09", 8))) << "module width 9";
    EXPECT_TRUE(tem(bytes, std::string("\x1D(k\x03\x00\x31\x45\x30", 8))) << "level L";
    EXPECT_TRUE(tem(bytes, guardar)) << "the data";
    EXPECT_TRUE(tem(bytes, std::string("\x1D(k\x03\x00\x31\x51\x30", 8))) << "print";
}

// The QR code is printed at least 25 mm wide (8 dots a mm): the module width the printer gets
// times the symbol's modules, whatever width was configured, and never wider than the paper.
TEST(NfceCupom, QrCodeIsAtLeast25mmWide) {
    const std::string longo = "http://www.hom.nfe.se.gov.br/nfce/qrcode?p=" + kChave + "|2|2|14|36.00|" +
                              std::string(56, 'a') + "|1|" + std::string(40, 'F');
    for (const std::string& qr : {kQr, longo}) {
        for (int colunas : {48, 40, 32}) {
            for (int configurada : {1, 3, 4}) {
                SCOPED_TRACE(qr.substr(0, 30) + " " + std::to_string(colunas) + " " +
                             std::to_string(configurada));
                Nota n;
                n.supl = "<infNFeSupl><qrCode>" + qr + "</qrCode><urlChave>x</urlChave></infNFeSupl>";
                OpcoesDanfeNfce o = opcoes(colunas);
                o.impressora.qr.moduleWidth = configurada;
                const std::string bytes =
                    escpos::translate(MontarDanfeNfce(fiscal::readNote(n.xml()), o), o.impressora);
                const std::string comando("\x1D(k\x03\x00\x31\x43", 7);
                const std::size_t at = bytes.find(comando);
                ASSERT_NE(at, std::string::npos);
                const int largura = static_cast<unsigned char>(bytes[at + comando.size()]);
                const int modulos = escpos::qrModuleCount(qr, 0);
                ASSERT_GE(modulos, 21);
                EXPECT_GE(largura * modulos, 25 * 8) << largura << " x " << modulos;
                EXPECT_LT((largura - 1) * modulos, 25 * 8) << "no wider than needed";
                EXPECT_LE(largura * modulos, colunas * 12) << "on the paper";
            }
        }
    }
}

// Quantity and unit value with the places the note has (at least two; a whole quantity without
// any), so 1,2345 and 0,001 print as the note holds them.
TEST(NfceCupom, QuantityAndUnitValueKeepTheNotesPlaces) {
    struct Caso {
        std::string qCom, vUnCom, quantidade, unitario;
    };
    const Caso casos[] = {
        {"1.2345", "0.0010000000", "1,2345", "0,001"},
        {"2.0000", "15.50", "2", "15,50"},
        {"1.5000", "4.0000000000", "1,50", "4,00"},
        {"1234.5670", "1234.5678912345", "1.234,567", "1.234,5678912345"},
        {"0.0005", "19.9", "0,0005", "19,90"},
        {"12345678.1234", "9876543.0000000001", "12.345.678,1234", "9.876.543,0000000001"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.qCom + " " + c.vUnCom);
        Nota n;
        n.xProd1 = "CAFE";
        std::string xml = n.xml();
        const std::string antigo = "<qCom>2.0000</qCom><vUnCom>15.50</vUnCom>";
        xml.replace(xml.find(antigo), antigo.size(),
                    "<qCom>" + c.qCom + "</qCom><vUnCom>" + c.vUnCom + "</vUnCom>");
        const std::string t = MontarDanfeNfce(fiscal::readNote(xml), opcoes(48));
        // Padded to the columns, never cut: every digit of the note prints.
        auto coluna = [](const std::string& v, std::size_t n) {
            return v.size() >= n ? v : v + std::string(n - v.size(), ' ');
        };
        const std::string segunda =
            PadSpace(coluna(c.quantidade, 15) + " UN     X " + coluna(c.unitario, 13) + "|31,00", 64, "|");
        EXPECT_TRUE(tem(t, "\r\n</ae><c>" + segunda + "\r\n")) << segunda << "\n" << t;
    }
}

// The consultation address breaks only where its parts end ("/"): a part that fits a line is
// never cut, at any width.
TEST(NfceCupom, ConsultationAddressBreaksBetweenItsParts) {
    const std::string url = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
    struct Caso {
        int colunas;
        std::vector<std::string> linhas;
    };
    const Caso casos[] = {
        {48, {"https://www.homologacao.nfce.fazenda.sp.gov.br/", "NFCeConsultaPublica"}},
        {40, {"https://www.homologacao.nfce.fazenda.sp.gov.br/", "NFCeConsultaPublica"}},
        {99, {url}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.colunas);
        Nota n;
        n.supl = "<infNFeSupl><qrCode>" + kQr + "</qrCode><urlChave>" + url + "</urlChave></infNFeSupl>";
        const std::string t = MontarDanfeNfce(fiscal::readNote(n.xml()), opcoes(c.colunas));
        std::string esperado = "\r\n</ce><c>";
        for (std::size_t i = 0; i < c.linhas.size(); ++i)
            esperado += (i ? "\r\n" : "") + c.linhas[i];
        EXPECT_TRUE(tem(t, esperado + "\r\n")) << t;
    }
    // A part longer than the line is cut where the line ends, and nothing is lost.
    Nota n;
    const std::string longa = "https://a.example/" + std::string(70, 'x') + "/fim";
    n.supl = "<infNFeSupl><qrCode>" + kQr + "</qrCode><urlChave>" + longa + "</urlChave></infNFeSupl>";
    const std::string t = MontarDanfeNfce(fiscal::readNote(n.xml()), opcoes(48));
    EXPECT_TRUE(tem(t, "\r\n</ce><c>https://a.example/\r\n" + std::string(64, 'x') + "\r\n" +
                           std::string(6, 'x') + "/fim\r\n"))
        << t;
}

TEST(NfceCupom, TotalsPaymentsAndConsumerFollowTheNote) {
    // Without adjustment: "Valor total" once in expanded print, no "Valor a Pagar".
    Nota semDesconto;
    semDesconto.prod1Extra.clear();
    semDesconto.totalExtra.clear();
    semDesconto.vNF = "37.00";
    std::string t = danfe(semDesconto);
    EXPECT_TRUE(tem(t, "</ae><c><e>Valor total R$"));
    EXPECT_FALSE(tem(t, "Valor a Pagar"));
    // With a discount: normal print, the adjustment line and "Valor a Pagar" expanded.
    t = danfe(Nota{});
    EXPECT_TRUE(tem(t, "\r\n<c>Valor total R$"));
    EXPECT_TRUE(tem(t, "Desconto total"));
    EXPECT_TRUE(tem(t, "</ae><c><e>Valor a Pagar R$"));

    struct Caso {
        std::string dest;
        std::string esperado;
    };
    const Caso consumidores[] = {
        {"<dest><xNome>SO NOME</xNome></dest>", "<c>CONSUMIDOR NÃO IDENTIFICADO"},
        {"", "<c>CONSUMIDOR NÃO IDENTIFICADO"},
        {"<dest><CPF>12345678909</CPF><xNome>A</xNome></dest>", "CONSUMIDOR - CPF 123.456.789-09</n> "},
        {"<dest><CNPJ>8723218000186</CNPJ><xNome>A</xNome></dest>",
         "CONSUMIDOR - CNPJ 08.723.218/0001-86</n> "},
        {"<dest><idEstrangeiro>X123</idEstrangeiro><xNome>A</xNome></dest>",
         "CONSUMIDOR - Id. Estrangeiro X123</n> "},
    };
    for (const Caso& c : consumidores) {
        Nota n;
        n.dest = c.dest;
        EXPECT_TRUE(tem(danfe(n), c.esperado)) << c.dest;
    }
}

// An amount is never cut: a long payment name and an amount of millions, at 48, 42 and 32
// columns, in the normal lines and the expanded total; the text before the amount gives way.
TEST(NfceCupom, AnAmountIsNeverCut) {
    const auto contar = [](const std::string& t, const std::string& parte) {
        int n = 0;
        for (std::size_t p = t.find(parte); p != std::string::npos; p = t.find(parte, p + 1))
            ++n;
        return n;
    };
    for (int colunas : {48, 42, 32}) {
        SCOPED_TRACE(colunas);
        Nota n;
        n.vNF = "1234567.89";
        std::string xml = n.xml();
        const std::string pagamento = "<tPag>01</tPag><vPag>20.00</vPag>";
        xml.replace(xml.find(pagamento), pagamento.size(),
                    "<tPag>99</tPag><xPag>CONVENIO DA ASSOCIACAO DOS LOJISTAS DO CENTRO</xPag>"
                    "<vPag>1234567.89</vPag>");
        const std::string t = MontarDanfeNfce(fiscal::readNote(xml), opcoes(colunas));
        EXPECT_EQ(contar(t, "1.234.567,89"), 2);
        EXPECT_EQ(contar(t, "1.234.5"), 2);
        EXPECT_TRUE(tem(t, "CONVENIO DA"));
    }
}

TEST(NfceCupom, ItemAdjustmentsPutTheNetValueOnTheLastOfTheirLines) {
    struct Caso {
        std::string ajustes;
        std::vector<std::string> linhas;
    };
    const Caso casos[] = {
        {"<vDesc>1.00</vDesc>",
         {"</ae><c>" + PadSpace("Desconto " + PadLeft("-1,00", 15) + "|30,00", 64, "|")}},
        {"<vFrete>2.00</vFrete><vDesc>1.00</vDesc>",
         {"</ae><c>" + PadSpace("Desconto " + PadLeft("-1,00", 15), 64, "|"),
          "</ae><c>" + PadSpace("Frete " + PadLeft("+2,00", 15) + "|32,00", 64, "|")}},
        {"<vSeg>0.50</vSeg><vFrete>2.00</vFrete><vOutro>0.25</vOutro>",
         {"</ae><c>" + PadSpace("Frete " + PadLeft("+2,00", 15), 64, "|"),
          "</ae><c>" + PadSpace("Acréscimo " + PadLeft("+0,75", 15) + "|33,75", 64, "|")}},
    };
    for (const Caso& c : casos) {
        Nota n;
        n.prod1Extra = c.ajustes;
        const std::string t = danfe(n);
        for (const std::string& linha : c.linhas)
            EXPECT_TRUE(tem(t, "\r\n" + linha + "\r\n")) << c.ajustes << "\n" << linha << "\n" << t;
    }
}

TEST(NfceCupom, WithoutCondensedFontTheNormalColumnsAreTheWidth) {
    OpcoesDanfeNfce o = opcoes(40);
    o.suportaCondensado = false;
    o.imprimeLogoLateral = true;
    o.imprimeQRCodeLateral = true;
    std::string xml = Nota{}.xml();
    xml.replace(xml.find("<fone>1133334444</fone>"), 23, "");
    xml.replace(xml.find("<vTroco>4.00</vTroco>"), 21, "");
    const std::string t = MontarDanfeNfce(fiscal::readNote(xml), o);
    EXPECT_FALSE(tem(t, "<c>"));
    EXPECT_FALSE(tem(t, "<mp>"));
    // Below 48 columns the second item line is spread without column padding.
    EXPECT_TRUE(tem(t, "\r\n</ae>" + PadSpace("2|UN X 15,50|31,00", 40, "|") + "\r\n"));
    // No telephone: "I.E.: " with a blank; no change in the note and none set: no change line.
    EXPECT_TRUE(tem(t, "</ce></fn>I.E.: 123.456.789.012\r\n"));
    EXPECT_FALSE(tem(t, "Troco"));
    o.troco = 2.5;
    EXPECT_TRUE(tem(MontarDanfeNfce(fiscal::readNote(xml), o), PadSpace("Troco R$|2,50", 40, "|")));
}

TEST(NfceCupom, HomologationNoticeTwiceAndNoSystemBlockWithoutOne) {
    Nota n;
    n.tpAmb = 2;
    const std::string t = danfe(n);
    const std::string aviso = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
    const std::size_t primeiro = t.find(aviso);
    ASSERT_NE(primeiro, std::string::npos);
    EXPECT_NE(t.find(aviso, primeiro + 1), std::string::npos);
    // Without the auxiliary block the receipt ends with the system, the site and the feed, no cut.
    EXPECT_TRUE(t.ends_with("</ce><c>www.tobrik.example\r\n</ce><c> \r\n</pular_linhas>\r\n")) << t;
}

TEST(NfceCupom, ANoteWithoutQrCodeIsRefused) {
    Nota n;
    n.supl.clear();
    EXPECT_THROW(danfe(n), std::runtime_error);
}

TEST(NfceCupom, SideBySideLayoutsUsePageModeRegions) {
    OpcoesDanfeNfce o = opcoes(48);
    o.imprimeLogoLateral = true;
    o.imprimeQRCodeLateral = true;
    const std::string t = MontarDanfeNfce(fiscal::readNote(Nota{}.xml()), o);
    EXPECT_TRUE(tem(t, "</zera><mp>" + escpos::pageRegion(0, 0, 270, 250, 0) + "</logo>")) << t;
    EXPECT_TRUE(tem(t, escpos::pageRegion(270, 0, 325, 250, 0) + "<c><n>LOJA EXEMPLO LTDA</n>"));
    // The QR code centred in the left region, the texts in the right one.
    escpos::Settings impresso = o.impressora;
    impresso.qr.moduleWidth = escpos::qrModuleWidthFor(kQr, 0, 25.0, o.impressora);
    const int m = (270 - escpos::estimateQrHeight(kQr, impresso) / 2) / 2;
    const std::string esquerda = "<mp><mp_direcao>0</mp_direcao><mp_esquerda>" + std::to_string(m) +
                                 "</mp_esquerda><mp_topo>0</mp_topo><mp_largura>" + std::to_string(270 - m) +
                                 "<";
    EXPECT_TRUE(tem(t, esquerda)) << t;

    const std::size_t direita = t.find("<mp_esquerda>270</mp_esquerda>", t.find(esquerda));
    ASSERT_NE(direita, std::string::npos);
    EXPECT_TRUE(tem(t.substr(direita), "CONSUMIDOR - CPF 123.456.789-09"));
    // Beside the QR code the identification's parts take lines of their own.
    EXPECT_TRUE(tem(t.substr(direita), "\r\n001\r\n14/12/2026 10:30:00</n>\r\n"));
    EXPECT_GT(t.find("</mp>", direita), t.find("135260000012345", direita));
    // A model without page mode keeps the plain layout.
    o.impressora.model = static_cast<int>(escpos::Model::Texto);
    EXPECT_FALSE(tem(MontarDanfeNfce(fiscal::readNote(Nota{}.xml()), o), "<mp>"));
}

TEST(NfceCupom, CancellationEventReceipt) {
    EventoNfce e = pdv::test::cancelamentoExemplo();
    e.tpAmbRetorno = 1;
    e.xJust = "Cliente desistiu <da> compra";
    const std::string t = MontarEventoNfce(fiscal::readNote(Nota{}.xml()), e, opcoes(48));
    EXPECT_TRUE(tem(t,
                    "</fn></ae>Evento:    110111\r\nDescrição: Cancelamento\r\nOrgão:     35\r\n"
                    "Ambiente:  PRODUCAO\r\nEmissão:   14/12/2026 11:00:00\r\n"))
        << t;
    EXPECT_TRUE(tem(t,
                    "</fn></ce><n>JUSTIFICATIVA</n>\r\n</fn></ae>Cliente desistiu \xE2\x80\xB9"
                    "da> compra"));
    EXPECT_TRUE(tem(t, "</ce>Consulta via leitor de QR Code"));
}

TEST(NfceCupom, VoidingReceiptWithAndWithoutTheIssuersNote) {
    InutilizacaoNfe i = pdv::test::inutilizacaoExemplo();
    i.tpAmb = 2;
    i.xJust = "Falha no sistema <corte>";
    const std::string semNota = MontarInutilizacaoNfe(nullptr, i, opcoes(48));
    EXPECT_TRUE(tem(semNota,
                    "</fn></ae>ÓRGÃO:            35\r\nAMBIENTE:         HOMOLOGAÇÃO - SEM VALOR FISCAL\r\n"
                    "ANO:              26\r\nMODELO:           65\r\nSERIE:            1\r\n"
                    "NUM. INUTILIZADA: 120 a 122\r\nSTATUS:           102 - Inutilizacao de numero "
                    "homologado\r\nNÚM. PROTOCOLO:   135260000077777 14/12/2026 12:00:00\r\n"))
        << semNota;
    EXPECT_TRUE(tem(semNota,
                    "</fn></ae>Falha no sistema \xE2\x80\xB9"
                    "corte>\r\n</linha_simples>"));
    EXPECT_FALSE(tem(semNota, "</logo>"));
    const fiscal::ReadNote nota = fiscal::readNote(Nota{}.xml());
    EXPECT_TRUE(tem(MontarInutilizacaoNfe(&nota, i, opcoes(48)), "</zera></ce></logo>\r\n"));
}

TEST(SatExtrato, MatchesItsGoldenText) {
    const std::string xml = pdv::test::cfeExemplo();
    OpcoesDanfeNfce o = opcoes(48);
    o.sistema = "visite nosso site >> www.tobrik.example";
    const std::string t = MontarExtratoSat(fiscal::readCfe(xml), o);
    golden("sat_extrato_48", t);
    EXPECT_TRUE(tem(t,
                    "<qrcode>35261208723218000186599000040190001231234569|20261214103000|30.00|12345678909|"
                    "QVNTSU5B</qrcode>"));
    EXPECT_TRUE(tem(t, "MARIA \xE2\x80\xB9n>"));
}

// The CF-e extract's item, total and payment lines at 32, 42 and 48 columns (condensed: 42, 56 and
// 64; the total expanded: 16, 21 and 24) with long amounts: a line that does not fit breaks before
// its value, which goes whole to the right edge of a line of its own, "R$" with it; no amount, the
// item's approximate tax among them, and no label is cut.
TEST(SatExtrato, ALineThatDoesNotFitBreaksBeforeItsAmounts) {
    // The text at the left edge and the value at the right edge of a line of n characters.
    const auto lado = [](const std::string& esquerda, const std::string& direita, int n) {
        return esquerda + std::string(static_cast<std::size_t>(n) - esquerda.size() - direita.size(), ' ') +
               direita;
    };
    const auto direita = [](const std::string& valor, int n) {
        return std::string(static_cast<std::size_t>(n) - valor.size(), ' ') + valor;
    };
    struct Caso {
        int colunas;
        const char* xml;    // the amount in the CF-e
        const char* texto;  // as the extract prints it
        std::string item, total, pagamento;
    };
    const std::string item1 = "1 UN X 123.456,78 (123.456,78)";
    const std::string item2 = "1 UN X 9.999.999,99 (9.999.999,99)";
    const Caso casos[] = {
        {32, "123456.78", "123.456,78", lado(item1, "123.456,78", 42),
         "TOTAL\r\n" + direita("R$ 123.456,78", 16), lado("Dinheiro", "123.456,78", 42)},
        {42, "123456.78", "123.456,78", lado(item1, "123.456,78", 56), lado("TOTAL R$", "123.456,78", 21),
         lado("Dinheiro", "123.456,78", 56)},
        {48, "123456.78", "123.456,78", lado(item1, "123.456,78", 64), lado("TOTAL R$", "123.456,78", 24),
         lado("Dinheiro", "123.456,78", 64)},
        {32, "9999999.99", "9.999.999,99", item2 + "\r\n" + direita("9.999.999,99", 42),
         "TOTAL\r\n" + direita("R$ 9.999.999,99", 16), lado("Dinheiro", "9.999.999,99", 42)},
        {42, "9999999.99", "9.999.999,99", lado(item2, "9.999.999,99", 56),
         lado("TOTAL R$", "9.999.999,99", 21), lado("Dinheiro", "9.999.999,99", 56)},
        {48, "9999999.99", "9.999.999,99", lado(item2, "9.999.999,99", 64),
         lado("TOTAL R$", "9.999.999,99", 24), lado("Dinheiro", "9.999.999,99", 64)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.colunas) + " " + c.texto);
        // The sample CF-e of one item whose price, approximate tax, total and payment are the amount.
        const std::string v = c.xml;
        std::string xml = pdv::test::cfeExemplo();
        for (const auto& [de, para] : std::vector<std::pair<std::string, std::string>>{
                 {"<qCom>2.0000</qCom><vUnCom>15.50</vUnCom><vProd>31.00</vProd><vDesc>1.00</vDesc>"
                  "<vItem>30.00</vItem>",
                  "<qCom>1.0000</qCom><vUnCom>" + v + "</vUnCom><vProd>" + v + "</vProd><vItem>" + v +
                      "</vItem>"},
                 {"<vItem12741>4.50</vItem12741>", "<vItem12741>" + v + "</vItem12741>"},
                 {"<vProd>31.00</vProd></ICMSTot><vCFe>30.00</vCFe>",
                  "<vProd>" + v + "</vProd></ICMSTot><vCFe>" + v + "</vCFe>"},
                 {"<vMP>50.00</vMP></MP><vTroco>20.00</vTroco>", "<vMP>" + v + "</vMP></MP>"}}) {
            ASSERT_NE(xml.find(de), std::string::npos) << de;
            xml.replace(xml.find(de), de.size(), para);
        }
        const std::string t = MontarExtratoSat(fiscal::readCfe(xml), opcoes(c.colunas));
        EXPECT_TRUE(tem(t, "\r\n</ae><c>" + c.item + "\r\n")) << c.item << "\n" << t;
        EXPECT_TRUE(tem(t, "\r\n</ae><e>" + c.total + "</e>\r\n")) << c.total << "\n" << t;
        EXPECT_TRUE(tem(t, "\r\n</ae><c>" + c.pagamento + "\r\n")) << c.pagamento << "\n" << t;
    }
}

// The items' header of the CF-e extract and of the NFC-e receipt at every width: where it is
// wider than the paper it is broken between its columns, every name whole and each line spread
// over the width (the value column's name at its right edge); where it fits it is one line.
TEST(SatExtrato, TheItemsHeaderKeepsEveryColumnAtAnyWidth) {
    struct Largura {
        int colunas;
        bool condensado;
        int W;  // the receipt's width in characters
        std::size_t linhas;
    };
    const std::string sat = "# COD DESC QTD UN VL UN R$ (VL TR R$)* VL ITEM R$";
    const std::string nfce = "# Código Descrição Qtde Un Valor unit. Valor total";
    const auto cabecalho = [](const std::string& t, const std::string& C) {
        const std::string inicio = "</ae>" + C + "#";
        const std::size_t a = t.find(inicio);
        const std::size_t b = t.find("\r\n</ae>" + C + "001 ", a);
        std::vector<std::string> linhas;
        if (a == std::string::npos || b == std::string::npos) return linhas;
        std::string bloco = t.substr(a + inicio.size() - 1, b - a - inicio.size() + 1);
        for (std::size_t p = 0;;) {
            const std::size_t fim = bloco.find("\r\n", p);
            linhas.push_back(bloco.substr(p, fim - p));
            if (fim == std::string::npos) break;
            p = fim + 2;
        }
        return linhas;
    };
    // The names as they read with one blank between two.
    const auto nomes = [](const std::vector<std::string>& linhas) {
        std::string r;
        for (const std::string& l : linhas)
            for (char c : l + " ")
                if (c != ' ' || (!r.empty() && r.back() != ' ')) r += c;
        if (!r.empty()) r.pop_back();
        return r;
    };
    for (const Largura& l : {Largura{32, false, 32, 2}, Largura{32, true, 42, 2}, Largura{40, false, 40, 2},
                             Largura{48, true, 64, 1}}) {
        SCOPED_TRACE(std::to_string(l.colunas) + (l.condensado ? " condensed" : ""));
        OpcoesDanfeNfce o = opcoes(l.colunas);
        o.suportaCondensado = l.condensado;
        const std::string C = l.condensado ? "<c>" : "";
        const std::vector<std::string> extrato =
            cabecalho(MontarExtratoSat(fiscal::readCfe(pdv::test::cfeExemplo()), o), C);
        EXPECT_EQ(extrato.size(), l.linhas);
        EXPECT_EQ(nomes(extrato), sat);
        for (const std::string& linha : extrato)
            EXPECT_EQ(TamanhoCaracteres(linha), l.W) << linha;
        EXPECT_EQ(extrato.back().substr(extrato.back().size() - 10), "VL ITEM R$");
        const std::vector<std::string> danfe =
            cabecalho(MontarDanfeNfce(fiscal::readNote(Nota{}.xml()), o), C);
        EXPECT_EQ(nomes(danfe), nfce);
        for (const std::string& linha : danfe)
            EXPECT_EQ(TamanhoCaracteres(linha), l.W) << linha;
    }
}

// The session's ImprimirNfce and ImprimirSat through their seams, on a file port of a terminal of
// the sample shop.
class CupomSessao : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(loja_.ok);
        seams::nfceReceipt.fill(&ImprimirNfceSessao);
        seams::satReceipt.fill(&ImprimirSatSessao);
        porta(arquivo());
    }
    void TearDown() override {
        seams::nfceReceipt.fill({});
        seams::satReceipt.fill({});
    }
    void porta(const std::string& nome) {
        pdv::startup::Sessao().Config.set("porta", nome);
        pdv::startup::Sessao().Config.set("modelo", "1");
    }
    std::string arquivo() const { return (loja_.home / "cupom.prn").string(); }
    std::string impresso() const { return loja_.home.read("cupom.prn"); }
    static json::Object documento(const std::string& xml, const std::string& vendedor) {
        json::Object d;
        d.set("xml", QByteArray::fromStdString(xml).toBase64().toStdString());
        d.set("encondeXML", true);
        d.set("n_vendedor", vendedor);
        return d;
    }
    std::vector<std::string> mensagens() { return loja_.dialogs->texts(); }

    pdv::test::LojaImportada loja_;
};

TEST_F(CupomSessao, NfcePrintsTheNoteAndTheOwnBlockOnThePort) {
    json::Object doc = documento(Nota{}.xml(), "JOAO");
    pdv::startup::Sessao().ImprimirNfce(doc);
    const std::string bytes = impresso();
    EXPECT_TRUE(mensagens().empty());
    EXPECT_TRUE(tem(bytes, "LOJA EXEMPLO LTDA"));
    EXPECT_TRUE(tem(bytes, "135260000012345"));
    EXPECT_TRUE(tem(bytes, std::string("\x1D(k", 3) + static_cast<char>((kQr.size() + 3) & 0xFF) +
                               static_cast<char>((kQr.size() + 3) >> 8) + "1P0" + kQr));
    // Without an auxiliary document the sale document itself makes the block.
    EXPECT_TRUE(tem(bytes, "Vendedor :JOAO"));
    // The web address once, in the fiscal receipt's own footer: the block adds no second one.
    EXPECT_NE(bytes.find("www.tobrik.example"), std::string::npos);
    EXPECT_EQ(bytes.find("www.tobrik.example"), bytes.rfind("www.tobrik.example"));

    fs::remove(arquivo());
    json::Object auxiliar;
    auxiliar.set("n_vendedor", "PEDRO");
    pdv::startup::Sessao().ImprimirNfce(doc, &auxiliar);
    EXPECT_TRUE(tem(impresso(), "Vendedor :PEDRO"));
    EXPECT_FALSE(tem(impresso(), "JOAO"));
}

TEST_F(CupomSessao, AFailedPrintIsShownAndLogged) {
    struct Caso {
        const char* nome;
        std::string porta;
        std::string xml;
        std::string motivo;
    };
    const Caso casos[] = {
        {"sem porta", "", Nota{}.xml(), "Porta da impressora não configurada"},
        {"xml que não é nota", "arquivo", "<NFe/>", "XML sem o grupo infNFe"},
        {"porta que não abre", "/nao/existe/cupom.prn", Nota{}.xml(), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        loja_.dialogs->clear();
        porta(c.porta == "arquivo" ? arquivo() : c.porta);
        json::Object doc = documento(c.xml, "JOAO");
        pdv::startup::Sessao().ImprimirNfce(doc);
        ASSERT_EQ(mensagens().size(), 1u);
        EXPECT_TRUE(mensagens()[0].starts_with("Falha Imprenssão\n" + c.motivo)) << mensagens()[0];
    }
    EXPECT_TRUE(
        tem(loja_.home.read("log.txt"), "Falha na impressão de Impressão da NFC-e: XML sem o grupo infNFe"));
    EXPECT_FALSE(fs::exists(arquivo()));
}

TEST_F(CupomSessao, SatExtractPrintsOnThePort) {
    const std::string cfe =
        "<CFe><infCFe "
        "Id=\"CFe35261208723218000186599000040190001231234569\"><ide><cUF>35</cUF><mod>59</"
        "mod><nserieSAT>900004019"
        "</nserieSAT><nCFe>000123</nCFe><dEmi>20261214</dEmi><hEmi>103000</hEmi><tpAmb>1</tpAmb>"
        "<assinaturaQRCODE>QVNT</assinaturaQRCODE></ide><emit><CNPJ>08723218000186</CNPJ>"
        "<xNome>LOJA EXEMPLO LTDA</xNome></emit><total><vCFe>30.00</vCFe></total></infCFe></CFe>";
    json::Object doc = documento(cfe, "JOAO");
    pdv::startup::Sessao().ImprimirSat(doc);
    EXPECT_TRUE(mensagens().empty());
    const std::string bytes = impresso();
    EXPECT_TRUE(tem(bytes, "Extrato No. 000123"));
    EXPECT_TRUE(tem(bytes, "35261208723218000186599000040190001231234569|20261214103000|30.00||QVNT"));
    EXPECT_FALSE(tem(bytes, "JOAO")) << "the auxiliary block is not printed on the extract";
}

}  // namespace
