// Sample fiscal documents for the receipts drawn from a note's XML: a stored NFC-e (with the
// parts a test changes as fields), its cancellation, a voiding of numbers, a SAT CF-e, and the
// receipt options the program prints with.
#pragma once

#include <string>

#include "printing/nfce_cupom.h"

namespace pdv::test {

using printing::OpcoesDanfeNfce;

inline const std::string kChave = "35261208723218000186650010000001231000000010";
inline const std::string kDigest = "q1w2e3r4t5y6u7i8o9p0a1s2d3c=";
inline const std::string kQr = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + kChave + "|2|1|1|3F2A";

// A stored NFC-e: two items (the first with a discount), two payments with change, a consumer
// with a CPF, contributor data, and the authority's protocol unless told otherwise.
struct Nota {
    int tpEmis = 1;
    int tpAmb = 1;
    std::string protocolo = "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>";
    std::string nProt = "135260000012345";
    std::string dest = "<dest><CPF>12345678909</CPF><xNome>MARIA DA SILVA</xNome></dest>";
    std::string xProd1 = "CAFE TORRADO 500G";
    std::string prod1Extra = "<vDesc>1.00</vDesc>";
    std::string totalExtra = "<vDesc>1.00</vDesc>";
    std::string vNF = "36.00";
    std::string supl =
        "<infNFeSupl><qrCode>" + kQr +
        "</qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>";
    std::string chNFe = kChave;
    std::string digVal = kDigest;
    int tpAmbProtocolo = 0;  // 0: the note's
    std::string infAdicExtra;
    std::string depoisDoProtocolo;
    std::string protNFeXmlns;     // an xmlns attribute of the protNFe's own
    bool protocoloAntes = false;  // the protNFe before the NFe

    std::string xml() const {
        std::string nfe =
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe" + kChave +
            "\"><ide><cUF>35</cUF><mod>65</mod><serie>1</serie><nNF>123</nNF>"
            "<dhEmi>2026-12-14T10:30:00-03:00</dhEmi><tpEmis>" +
            std::to_string(tpEmis) + "</tpEmis><tpAmb>" + std::to_string(tpAmb) +
            "</tpAmb></ide>"
            "<emit><CNPJ>08723218000186</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><xFant>LOJA EXEMPLO</xFant>"
            "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro>"
            "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><fone>1133334444</fone></enderEmit>"
            "<IE>123456789012</IE></emit>" +
            dest + "<det nItem=\"1\"><prod><cProd>1001</cProd><cEAN>7891234567895</cEAN><xProd>" + xProd1 +
            "</xProd><uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>15.50</vUnCom><vProd>31.00</vProd>" +
            prod1Extra +
            "</prod></det>"
            "<det nItem=\"2\"><prod><cProd>2002</cProd><cEAN>SEM GTIN</cEAN><xProd>ACUCAR 1KG</xProd>"
            "<uCom>KG</uCom><qCom>1.5000</qCom><vUnCom>4.00</vUnCom><vProd>6.00</vProd></prod></det>"
            "<total><ICMSTot><vICMS>0.00</vICMS><vProd>37.00</vProd>" +
            totalExtra + "<vNF>" + vNF +
            "</vNF><vTotTrib>5.40</vTotTrib></ICMSTot></total>"
            "<pag><detPag><tPag>01</tPag><vPag>20.00</vPag></detPag>"
            "<detPag><tPag>03</tPag><vPag>20.00</vPag><card><tpIntegra>2</tpIntegra><tBand>01</tBand>"
            "<cAut>123456</cAut></card></detPag><vTroco>4.00</vTroco></pag>"
            "<infAdic><infAdFisco>Regime especial;Processo 123</infAdFisco><infCpl>Obrigado pela "
            "preferencia</infCpl>"
            "<obsCont xCampo=\"Pedido\"><xTexto>778</xTexto></obsCont>" +
            infAdicExtra + "</infAdic></infNFe>" + supl +
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" +
            kChave + "\"><DigestValue>" + kDigest +
            "</DigestValue></Reference></SignedInfo></Signature></NFe>";
        if (protocolo.empty()) return nfe;
        const std::string protNFe =
            "<protNFe" + protNFeXmlns + " versao=\"4.00\"><infProt><tpAmb>" +
            std::to_string(tpAmbProtocolo ? tpAmbProtocolo : tpAmb) + "</tpAmb><chNFe>" + chNFe +
            "</chNFe><dhRecbto>2026-12-14T10:30:05-03:00</dhRecbto><nProt>" + nProt + "</nProt><digVal>" +
            digVal + "</digVal>" + protocolo + "</infProt></protNFe>";
        return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
               (protocoloAntes ? protNFe + nfe : nfe + protNFe) + depoisDoProtocolo + "</nfeProc>";
    }
};

inline OpcoesDanfeNfce opcoes(int colunas) {
    OpcoesDanfeNfce o;
    o.impressora.columns = colunas;
    o.sistema = "www.tobrik.example";
    o.site = " ";
    o.imprimeNomeFantasia = true;
    return o;
}

// The cancellation of the sample note, as the authority registered it.
inline printing::EventoNfce cancelamentoExemplo() {
    printing::EventoNfce e;
    e.tpEvento = "110111";
    e.descricao = "Cancelamento";
    e.dhEvento = "2026-12-14T11:00:00-03:00";
    e.xMotivo = "Evento registrado e vinculado a NF-e";
    e.nProt = "135260000099999";
    e.dhRegEvento = "2026-12-14T11:00:02-03:00";
    e.xJust = "Cliente desistiu da compra";
    return e;
}

// The voiding of numbers 120 to 122 of series 1 of the sample issuer, as the authority answered it.
inline printing::InutilizacaoNfe inutilizacaoExemplo() {
    printing::InutilizacaoNfe i;
    i.cUF = 35;
    i.ano = 26;
    i.serie = 1;
    i.nNFIni = 120;
    i.nNFFin = 122;
    i.cStat = 102;
    i.xMotivo = "Inutilizacao de numero homologado";
    i.nProt = "135260000077777";
    i.dhRecbto = "2026-12-14T12:00:00-03:00";
    i.xJust = "Falha no sistema";
    return i;
}

// A SAT CF-e: one item with a discount and its approximate taxes, cash with change, a consumer
// with a CPF and a name to escape, and a contributor's text.
inline std::string cfeExemplo() {
    return "<CFe><infCFe Id=\"CFe35261208723218000186599000040190001231234569\" versao=\"0.08\">"
           "<ide><cUF>35</cUF><mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>000123</nCFe>"
           "<dEmi>20261214</dEmi><hEmi>103000</hEmi><tpAmb>2</tpAmb><numeroCaixa>001</numeroCaixa>"
           "<assinaturaQRCODE>QVNTSU5B</assinaturaQRCODE></ide>"
           "<emit><CNPJ>08723218000186</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><xFant>LOJA EXEMPLO</xFant>"
           "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro>"
           "<xMun>SAO PAULO</xMun><CEP>01001000</CEP></enderEmit><IE>123456789012</IE></emit>"
           "<dest><CPF>12345678909</CPF><xNome>MARIA &lt;n&gt;</xNome></dest>"
           "<det nItem=\"1\"><prod><cProd>1001</cProd><xProd>CAFE TORRADO 500G</xProd><uCom>UN</uCom>"
           "<qCom>2.0000</qCom><vUnCom>15.50</vUnCom><vProd>31.00</vProd><vDesc>1.00</vDesc>"
           "<vItem>30.00</vItem></prod><imposto><vItem12741>4.50</vItem12741></imposto></det>"
           "<total><ICMSTot><vProd>31.00</vProd></ICMSTot><vCFe>30.00</vCFe>"
           "<vCFeLei12741>4.50</vCFeLei12741></total>"
           "<pgto><MP><cMP>01</cMP><vMP>50.00</vMP></MP><vTroco>20.00</vTroco></pgto>"
           "<infAdic><infCpl>Volte sempre</infCpl></infAdic></infCFe></CFe>";
}

}  // namespace pdv::test
