// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/nfe_secoes.h"

#include <QDateTime>

#include <charconv>
#include <exception>

#include "platform/fiscal/schema.h"
#include "platform/fiscal/totals.h"
#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "printing/fiscal/certificado_fiscal.h"
#include "startup/base/rotinas.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::printing {

namespace f = platform::fiscal;
namespace json = platform::json;
using platform::text::trimBlanks;
using startup::Aparar;
using startup::SomenteNumeros;

namespace {

std::string texto(const json::Object& o, std::string_view chave) {
    return o[chave].asString();
}

// A value of the note back as a number for the document's working keys (no text, so the
// process locale's decimal separator plays no part).
double emDouble(const f::Decimal& valor) {
    // The value is its units over ten to the power of its scale: 12345 at scale 2 → 123.45.
    double divisor = 1;
    for (int i = 0; i < valor.scale(); ++i)
        divisor *= 10;
    return static_cast<double>(valor.units()) / divisor;
}

// A date of the document (ISO 8601, read by DataIso) as the layout writes a date.
std::string dataDocumento(const json::Object& o, std::string_view chave) {
    // A blank or unreadable date ends in the same refusal, naming the field and the text read,
    // whether DataIso throws or returns an invalid value.
    const std::string t = Aparar(texto(o, chave));
    try {
        const QDateTime data = startup::DataIso(t);
        if (data.isValid()) return data.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    } catch (const std::exception&) {
    }
    PararEmissaoFiscal("O campo " + std::string(chave) + " do documento não é uma data ISO 8601: \"" + t +
                       "\"");
}

// Where an item is, for the messages: "item 2 (SUCO DE UVA)".
std::string ondeItem(std::size_t i, const json::Object& item) {
    // Places count from 1: index 1 is "item 2".
    return "item " + std::to_string(i + 1) + " (" + Aparar(texto(item, "descricao")) + ")";
}

}  // namespace

double NumeroDocumento(const json::Object& o, std::string_view chave, const std::string& onde) {
    const json::Value& v = o[chave];
    // A text of blanks only reads as 0, so a blank text never stops the emission.
    if (v.isString() && trimBlanks(v.asString()).empty()) return 0;
    try {
        return v.asNumber();
    } catch (const std::exception&) {
        // The refusal quotes the text read; a value that is not text shows as empty quotes.
        const std::string lido = v.isString() ? v.asString() : std::string();
        PararEmissaoFiscal("O campo " + std::string(chave) + " do " + onde + " não é um número: \"" + lido +
                           "\"");
    }
}

bool LogicoDocumento(const json::Object& o, std::string_view chave) {
    return o[chave].asBoolean();
}

int InteiroDocumento(std::string_view texto) {
    // Any text that is not a whole number gives 0, so callers read 0 as missing.
    return platform::text::parseWhole<int>(texto).value_or(0);
}

f::Decimal ValorFiscal(double valor) {
    // Four decimals, the scale used here for the items' quantities, rates and tax values.
    return f::Decimal::fromDouble(valor, 4);
}

f::Decimal ArredondarTotal2(double valor) {
    // Rounded to 2 decimals by the sale's own rounding rule first, then held at scale 2.
    return f::Decimal::fromDouble(startup::ArredondarDecimal(2, "T", valor), 2);
}

std::string TextoDecimal(double valor) {
    // Brazilian form: 1234567.891 → "1234567.89" → "1.234.567,89", and -5 → "-5,00". A dot goes
    // before each digit that has a multiple of three digits to its right.
    const std::string t = f::Decimal::fromDouble(valor, 2).text(2);
    const bool negativo = !t.empty() && t[0] == '-';
    const std::string corpo = negativo ? t.substr(1) : t;
    const std::size_t ponto = corpo.find('.');
    const std::string inteiros = corpo.substr(0, ponto);
    std::string agrupado;
    for (std::size_t i = 0; i < inteiros.size(); ++i) {
        if (i > 0 && (inteiros.size() - i) % 3 == 0) agrupado += '.';
        agrupado += inteiros[i];
    }
    return (negativo ? "-" : "") + agrupado + "," + corpo.substr(ponto + 1);
}

ResponsavelTecnico LerResponsavelTecnico() {
    // The four keys from one reading of the file.
    std::lock_guard lock(startup::confLock());
    const platform::ini::IniFile ini(startup::confFilePath());
    auto ler = [&](const startup::Setting& s) { return ini.readString(s.section, s.key, s.textDefault); };
    using startup::setting;
    return {ler(setting("fiscal", "resptec_cnpj")), ler(setting("fiscal", "resptec_contato")),
            ler(setting("fiscal", "resptec_email")), ler(setting("fiscal", "resptec_fone"))};
}

void PreencherResponsavelTecnico(f::Note& nota, const ResponsavelTecnico& resp) {
    f::InfRespTec r;
    // CNPJ and phone go as digits only; contact and e-mail go as given.
    r.CNPJ = SomenteNumeros(resp.CNPJ);
    r.xContato = resp.xContato;
    r.email = resp.email;
    r.fone = SomenteNumeros(resp.fone);
    nota.infNFe.infRespTec = r;
}

void PreencherEmitente(f::Note& nota, const json::Object& venda, ModeloNota modelo) {
    // The NFC-e reads the issuer from empresa, the NF-e from emitente.
    const json::Object& m = venda[modelo == ModeloNota::NFCe ? "empresa" : "emitente"].asObject();
    f::Emit& emitente = nota.infNFe.emit;
    // Regimes 1 and 2 → CRT 1, 3 → CRT 3 and 4 → CRT 2; any other regime leaves CRT as it was.
    switch (InteiroDocumento(texto(m, "regime_id"))) {
        case 1:
        case 2:
            emitente.CRT = 1;
            break;
        case 3:
            emitente.CRT = 3;
            break;
        case 4:
            emitente.CRT = 2;
            break;
        default:
            break;
    }
    const std::string ibge = texto(m, "ibge_cidade");
    // The state code is the first two digits of the IBGE city code: "1234567" gives cUF 12 and
    // cMunFG 1234567.
    nota.infNFe.ide.cUF = InteiroDocumento(ibge.substr(0, 2));
    nota.infNFe.ide.cMunFG = InteiroDocumento(ibge);
    emitente.enderEmit.cMun = InteiroDocumento(ibge);
    emitente.CNPJ = SomenteNumeros(texto(m, "cnpj"));
    emitente.IE = texto(m, "ie");
    emitente.xNome = texto(m, "empresa");
    emitente.xFant = texto(m, "fantasia");
    emitente.enderEmit.fone = SomenteNumeros(texto(m, "telefone"));
    emitente.enderEmit.CEP = InteiroDocumento(SomenteNumeros(texto(m, "cep")));
    emitente.enderEmit.xLgr = texto(m, "endereco");
    emitente.enderEmit.nro = texto(m, "numero");
    emitente.enderEmit.xBairro = texto(m, "bairro");
    emitente.enderEmit.xMun = texto(m, "cidade");
    emitente.enderEmit.UF = texto(m, "uf");
    // In this function the complement is always empty and the country always Brazil.
    emitente.enderEmit.xCpl.clear();
    emitente.enderEmit.cPais = 1058;
    emitente.enderEmit.xPais = "BRASIL";
}

namespace {

// What every item of a note reads of the sale.
struct ContextoItens {
    bool nfce = false;
    std::string finalidade;
    bool consumidorFinal = false;
    // Filled once in PreencherItens. regimeNfe is the emitente's regime_id, and regimeNormalNfce
    // is whether the empresa's regime_id is 3; each is read for its own model only.
    int regimeNfe = 0;
    bool regimeNormalNfce = false;
};

// A number of an item, named in a refusal by its place in the sale.
struct NumeroItem {
    // Held as references: a NumeroItem lives only within one pass of the item loop, while the item
    // and its place text outlive it.
    const json::Object& item;
    const std::string& onde;
    double operator()(std::string_view chave) const { return NumeroDocumento(item, chave, onde); }
};

// The running sums of the items' lines, written back into the sale.
struct SomasItens {
    // Seeded from the sale's vprodutos, vdesconto and calcFrete, then grown by each line.
    f::Decimal produtos;
    f::Decimal descontos;
    f::Decimal fretes;
};

// The item's product group: codes, description, units, values, freight and other expenses.
void preencherProduto(f::Det& det, json::Object& item, const NumeroItem& numero, std::size_t i,
                      const ContextoItens& c, SomasItens& somas) {
    const bool nfce = c.nfce;
    // nItem counts from 1.
    det.nItem = static_cast<int>(i) + 1;
    f::Prod& prod = det.prod;
    prod.CFOP = texto(item, "cfop");
    prod.cProd = texto(item, "produto_id");
    prod.xProd = texto(item, "descricao");
    prod.NCM = texto(item, "ncm");
    prod.cBenef = texto(item, "codigo_beneficio");
    const double quantidade = numero("quantidade");
    prod.qCom = ValorFiscal(quantidade);
    det.infAdProd = texto(item, "inf_fisco");
    const std::string lote = Aparar(texto(item, "inflote"));
    // The lot is tested trimmed but appended untrimmed.
    if (!lote.empty()) det.infAdProd += "  ( Lote: " + texto(item, "inflote") + ")";
    prod.uCom = texto(item, "medida_descricao");
    if (prod.uCom.empty()) prod.uCom = "UN";

    // The item's value is the sale's: vl_produtos, the quantity times the final price rounded
    // by the sale's rule (an item that does not hold it gets it by the same rule). The note
    // carries it exactly: as vProd, or as the gross value less its discount.
    const json::Value* guardado = item.find("vl_produtos");
    // An absent or null vl_produtos falls back to quantity × valor_final; either value is rounded
    // by ArredondarTotal2.
    const f::Decimal valorItem = !guardado || guardado->isNull()
                                     ? ArredondarTotal2(quantidade * numero("valor_final"))
                                     : ArredondarTotal2(numero("vl_produtos"));
    const bool mostraDesconto = LogicoDocumento(item, "show_desconto");
    double vUnCom = 0;
    // With the discount shown, the line carries the gross value and the discount: quantity 2 at
    // 10.00 gives vProd 20.00, and an item value of 18.00 leaves vDesc 2.00.
    if (mostraDesconto) {
        vUnCom = numero("valor_unitario");
        prod.vProd = ArredondarTotal2(quantidade * vUnCom);
        prod.vDesc = prod.vProd - valorItem;
    } else {
        // Without a shown discount, vProd is the item value itself. The NF-e's unit price is that
        // value over the quantity (10.00 over 3 → 3.3333333333 at ten decimals), or 0 with no
        // quantity. The NFC-e's unit price is valor_final.
        vUnCom = nfce ? numero("valor_final") : quantidade != 0 ? emDouble(valorItem) / quantidade : 0;
        prod.vProd = valorItem;
        prod.vDesc = f::Decimal();
    }
    prod.vUnCom = f::Decimal::fromDouble(vUnCom, 10);
    somas.produtos = somas.produtos + prod.vProd;
    // vDesc is set in both branches, so it holds a value here.
    somas.descontos = somas.descontos + *prod.vDesc;

    const std::string gtin = texto(item, "gtin");
    // A blank GTIN, or one ValidarGtin rejects, goes as "SEM GTIN".
    prod.cEAN =
        !Aparar(gtin).empty() && startup::ValidarGtin(gtin, false, static_cast<int>(i)) ? gtin : "SEM GTIN";
    const std::string gtinTrib = texto(item, "tributavel_gtin");
    prod.cEANTrib = !Aparar(gtinTrib).empty() && startup::ValidarGtin(gtinTrib, false, static_cast<int>(i))
                        ? gtinTrib
                        : "SEM GTIN";

    const std::string uTrib = texto(item, "tributavel_unidade");
    // The NFC-e compares the units trimmed, the NF-e exactly as written.
    const bool mesmaUnidade = nfce ? Aparar(uTrib) == Aparar(texto(item, "medida_descricao"))
                                   : uTrib == texto(item, "medida_descricao");
    if (mesmaUnidade) {
        // Written into the item so the taxable figures follow the commercial ones;
        // GravarChavesDaNota copies them back into the document.
        item.set("tributavel_valor", vUnCom);
        item.set("tributavel_quantidade", quantidade);
    }
    // An NFC-e with the same non-blank unit takes the else branch, but it reads back the values
    // just written above, so it ends with the commercial figures too. Those writes must stay
    // before this test.
    if (Aparar(uTrib).empty() || (!nfce && mesmaUnidade)) {
        // No taxable unit of its own: the commercial one, as the layout requires one.
        prod.uTrib = prod.uCom;
        prod.qTrib = prod.qCom;
        prod.vUnTrib = prod.vUnCom;
    } else {
        prod.uTrib = uTrib;
        prod.qTrib = ValorFiscal(numero("tributavel_quantidade"));
        prod.vUnTrib = f::Decimal::fromDouble(numero("tributavel_valor"), 10);
    }
    prod.CEST.clear();
    if (nfce) {
        // The NFC-e folds freight into other expenses: (other expenses + freight per unit) ×
        // quantity, with vFrete 0. ajustarDiferencas then balances that sum against both sale
        // totals.
        prod.vFrete = f::Decimal();
        prod.vOutro = ArredondarTotal2((numero("vl_outras_despesas") + numero("vl_frete")) * quantidade);
    } else {
        // The NF-e keeps freight per unit × quantity in vFrete and adds it to the running sum.
        const f::Decimal frete = ArredondarTotal2(quantidade * numero("vl_frete"));
        prod.vFrete = frete;
        somas.fretes = somas.fretes + frete;
        // Other expenses are a value per unit, as the freight is: the line carries it times
        // the quantity.
        prod.vOutro = ArredondarTotal2(quantidade * numero("vl_outras_despesas"));
    }
    // Insurance is taken as the item's whole value, not per unit.
    prod.vSeg = ArredondarTotal2(numero("vl_seguro"));
}

// The item's export and import groups, and the returned IPI of a return.
void preencherExportacaoImportacao(f::Det& det, const json::Object& item, const json::Object& venda,
                                   const NumeroItem& numero, const ContextoItens& c) {
    const bool nfce = c.nfce;
    const std::string& finalidade = c.finalidade;
    const double quantidade = numero("quantidade");
    f::Prod& prod = det.prod;
    // An export group goes in only when the item names an export note key; its exported quantity
    // is the item's quantity.
    if (!Aparar(texto(item, "chave_nfe")).empty()) {
        f::DetExport exp;
        exp.nDraw = texto(item, "drawback");
        exp.exportInd =
            f::ExportInd{texto(item, "reg_exportacao"), texto(item, "chave_nfe"), ValorFiscal(quantidade)};
        prod.detExport.push_back(exp);
    }
    // A return carries the item's vl_ipi in impostoDevol.
    if (finalidade == "devolucao")
        det.impostoDevol = f::ImpostoDevol{f::Decimal(), ValorFiscal(numero("vl_ipi"))};
    f::Imposto& imp = det.imposto;
    if (finalidade == "importacao") {
        imp.II = f::Ii{ValorFiscal(numero("vl_produtos")), ValorFiscal(numero("vl_siscomex")),
                       ValorFiscal(numero("vl_ii")), ValorFiscal(numero("vl_iof"))};
        // An NFC-e always gets the import declaration, an NF-e only when its number is filled.
        // Both dates must be ISO 8601 or the emission stops.
        if (nfce || !texto(venda, "imp_numerodi").empty()) {
            f::Import di;
            di.nDI = texto(venda, "imp_numerodi");
            di.dDI = dataDocumento(venda, "imp_dataregistro");
            di.xLocDesemb = texto(venda, "imp_localdesembaraco");
            di.UFDesemb = texto(venda, "imp_ufdesembaraco");
            di.dDesemb = dataDocumento(venda, "imp_datadesembaraco");
            di.cExportador = texto(venda, "cliente_id");
            // The addition goes in only with a manufacturer code.
            if (!Aparar(texto(venda, "imp_codigofabricante")).empty()) {
                f::Adi adi;
                adi.nAdicao = texto(venda, "imp_numeroadicao");
                adi.nSeqAdic = texto(venda, "imp_sequenciaadicao");
                adi.cFabricante = texto(venda, "imp_codigofabricante");
                adi.vDescDI = ValorFiscal(NumeroDocumento(venda, "imp_descontodi"));
                di.adi.push_back(adi);
            }
            prod.DI.push_back(di);
        }
    }
}

// The item's ICMS and the destination state's share.
void preencherIcms(f::Imposto& imp, json::Object& item, const NumeroItem& numero, const ContextoItens& c) {
    const bool nfce = c.nfce;
    const bool consumidorFinal = c.consumidorFinal;
    const int regimeNfe = c.regimeNfe;
    const bool regimeNormalNfce = c.regimeNormalNfce;
    f::Icms& icms = imp.ICMS;
    bool regimeNormal = false;
    // On the NFC-e, regime 3 on empresa takes the CST and any other regime the CSOSN. On the NF-e,
    // regimes 1, 2 and 4 take the CSOSN, 3 the CST, and any other regime neither.
    if (nfce) {
        regimeNormal = regimeNormalNfce;
        if (regimeNormal)
            icms.CST = texto(item, "cst_icms");
        else
            icms.CSOSN = texto(item, "csosn");
    } else if (regimeNfe == 1 || regimeNfe == 2 || regimeNfe == 4) {
        icms.CSOSN = texto(item, "csosn");
    } else if (regimeNfe == 3) {
        regimeNormal = true;
        icms.CST = texto(item, "cst_icms");
    }
    // cst_icms is read for the share test even when the item goes out with a CSOSN.
    const std::string cst = texto(item, "cst_icms");
    // An NFC-e is always an operation inside the state: the share of the destination state
    // goes only with a base of its own, or the authority refuses the group.
    const bool partilha = nfce ? regimeNormal && consumidorFinal && cst != "60" && numero("vl_bcufdest") > 0
                               : consumidorFinal && cst != "60" && numero("aliq_icms") > 0;
    // CST 60, or a consumer who is not final, never carries the share. The NF-e's test uses the
    // ICMS rate rather than the share's base, and PreencherNFe later drops the group outside an
    // interstate sale.
    if (partilha) {
        f::IcmsUfDest u;
        u.vBCUFDest = ValorFiscal(numero("vl_bcufdest"));
        u.pFCPUFDest = ValorFiscal(numero("aliq_fcpufdest"));
        u.pICMSUFDest = ValorFiscal(numero("aliq_icmsufdest"));
        u.pICMSInter = ValorFiscal(numero("aliq_icmsinter"));
        u.pICMSInterPart = ValorFiscal(numero("aliq_icmsinterpart"));
        u.vFCPUFDest = ValorFiscal(numero("vl_fcpufdest"));
        u.vICMSUFDest = ValorFiscal(numero("vl_icmsufdest"));
        u.vICMSUFRemet = ValorFiscal(numero("vl_icmsufremet"));
        imp.ICMSUFDest = u;
    }
    // The NFC-e's base mode is "2" and the NF-e's "0". Substitution's mode is fixed at "4" and its
    // rate at 0 below.
    icms.modBC = nfce ? "2" : "0";
    icms.pICMS = ValorFiscal(numero("aliq_icms"));
    icms.vICMS = ValorFiscal(numero("vl_icms"));
    icms.vBC = ValorFiscal(numero("bc_icms"));
    // The NFC-e writes the default origin into the item, so GravarChavesDaNota passes it to the
    // document; the NF-e only defaults it in the note.
    if (nfce && texto(item, "origem_mercadoria").empty()) item.set("origem_mercadoria", "0");
    icms.orig = texto(item, "origem_mercadoria");
    if (icms.orig.empty()) icms.orig = "0";
    icms.modBCST = "4";
    icms.pMVAST = ValorFiscal(numero("aliq_mva"));
    icms.pRedBCST = ValorFiscal(numero("aliq_redicmsst"));
    icms.vBCST = ValorFiscal(numero("bc_icms_st"));
    icms.vICMSST = ValorFiscal(numero("vl_icms_st"));
    icms.pRedBC = ValorFiscal(numero("aliq_redicms"));
    icms.pICMSST = f::Decimal();
}

// The item's IPI, PIS and COFINS.
void preencherIpiPisCofins(f::Imposto& imp, const json::Object& item, const NumeroItem& numero) {
    imp.IPI.CST = texto(item, "cst_ipi");
    // The IPI framing code is "999" for every item.
    imp.IPI.cEnq = "999";
    imp.IPI.vBC = ValorFiscal(numero("bc_ipi"));
    imp.IPI.pIPI = ValorFiscal(numero("aliq_ipi"));
    imp.IPI.vIPI = ValorFiscal(numero("vl_ipi"));
    imp.PIS.CST = texto(item, "cst_pis");
    imp.PIS.vBC = ValorFiscal(numero("bc_pis"));
    imp.PIS.pPIS = ValorFiscal(numero("aliq_pis"));
    imp.PIS.vPIS = ValorFiscal(numero("vl_pis"));
    imp.COFINS.CST = texto(item, "cst_cofins");
    imp.COFINS.vBC = ValorFiscal(numero("bc_cofins"));
    imp.COFINS.pCOFINS = ValorFiscal(numero("aliq_cofins"));
    imp.COFINS.vCOFINS = ValorFiscal(numero("vl_cofins"));
}

// A rounding difference between the document's total and its items' lines goes to the first
// item that carries the value.
void ajustarDiferencas(f::Note& nota, const json::Object& venda, bool nfce, const f::Decimal& fretes) {
    // Points to the first item whose field is set and above zero. It gives nullptr when there is
    // none, and then nothing is adjusted.
    auto primeiro = [&](auto campo) -> f::OptDecimal* {
        for (f::Det& d : nota.infNFe.det) {
            f::OptDecimal& v = d.prod.*campo;
            if (v && *v > f::Decimal()) return &v;
        }
        return nullptr;
    };
    auto soma = [&](auto campo) {
        // Sums the set values at scale 2; unset fields add nothing.
        f::Decimal s(0, 2);
        for (const f::Det& d : nota.infNFe.det)
            if (const f::OptDecimal& v = d.prod.*campo) s = s + *v;
        return s;
    };
    if (nfce) {
        const f::Decimal somaOutras = soma(&f::Prod::vOutro);
        const f::Decimal outras = ArredondarTotal2(NumeroDocumento(venda, "total_outras_despesas"));
        // NFC-e lines carry freight inside vOutro, so the adjustment brings them to other expenses
        // plus freight. Example: other expenses of 5.00, freight of 3.00 and lines of 7.99 put
        // 0.01 on the first item.
        if (somaOutras != outras) {
            const f::Decimal diferenca =
                outras + ArredondarTotal2(NumeroDocumento(venda, "total_frete")) - somaOutras;
            if (!diferenca.isZero())
                if (f::OptDecimal* v = primeiro(&f::Prod::vOutro)) *v = **v + diferenca;
        }
    } else {
        // On the NF-e, freight is compared with the running sum PreencherItens kept from
        // calcFrete, and other expenses with the lines' own sum.
        const f::Decimal total = ArredondarTotal2(NumeroDocumento(venda, "total_frete"));
        if (total != fretes)
            if (f::OptDecimal* v = primeiro(&f::Prod::vFrete)) *v = **v + (total - fretes);
        const f::Decimal outras = ArredondarTotal2(NumeroDocumento(venda, "total_outras_despesas"));
        const f::Decimal somaOutras = soma(&f::Prod::vOutro);
        if (outras != somaOutras)
            if (f::OptDecimal* v = primeiro(&f::Prod::vOutro)) *v = **v + (outras - somaOutras);
    }
}

}  // namespace

void PreencherItens(f::Note& nota, json::Object& venda, ModeloNota modelo) {
    ContextoItens c;
    c.nfce = modelo == ModeloNota::NFCe;
    const bool nfce = c.nfce;
    c.finalidade = Aparar(texto(venda, "finalidade_documento"));
    c.consumidorFinal = LogicoDocumento(venda["cliente"].asObject(), "consumidor_final");
    c.regimeNfe = InteiroDocumento(texto(venda["emitente"].asObject(), "regime_id"));
    c.regimeNormalNfce = InteiroDocumento(texto(venda["empresa"].asObject(), "regime_id")) == 3;
    const std::string& finalidade = c.finalidade;
    json::Array& itens = venda["itens"].asArray();
    // det is rebuilt: cleared, then one entry per item in the sale's order.
    nota.infNFe.det.clear();
    nota.infNFe.det.reserve(itens.size());
    // The sums start from the sale's own vprodutos, vdesconto and calcFrete, not from zero;
    // PreencherNFe zeroes calcFrete before this.
    SomasItens somas{ArredondarTotal2(NumeroDocumento(venda, "vprodutos")),
                     ArredondarTotal2(NumeroDocumento(venda, "vdesconto")),
                     ArredondarTotal2(NumeroDocumento(venda, "calcFrete"))};
    for (std::size_t i = 0; i < itens.size(); ++i) {
        json::Object& item = itens[i].asObject();
        const std::string onde = ondeItem(i, item);
        const NumeroItem numero{item, onde};
        f::Det det;
        preencherProduto(det, item, numero, i, c, somas);
        preencherExportacaoImportacao(det, item, venda, numero, c);
        f::Imposto& imp = det.imposto;
        // The approximate taxes, for a final consumer, take two places here, once: the note's total
        // adds these figures and its text shows that sum.
        if (c.consumidorFinal) imp.vTotTrib = ArredondarTotal2(numero("vl_ibpt"));
        preencherIcms(imp, item, numero, c);

        // The export group is fixed and written again on each item's pass, so one group results.
        if (finalidade == "exportacao") {
            f::Exporta e;
            e.UFSaidaPais = "RS";
            e.xLocExporta = "Porto Seco de Uruguaiana";
            e.xLocDespacho = "Porto Seco de Uruguaiana";
            e.UFEmbarq = "RS";
            e.xLocEmbarq = "Uruguaiana";
            nota.infNFe.exporta = e;
        }

        preencherIpiPisCofins(imp, item, numero);

        // An NFC-e item with cashback has its infAdProd replaced, lot text included.
        if (nfce && numero("vl_cashback") > 0)
            det.infAdProd = "CASHBACK: " + TextoDecimal(numero("vl_cashback"));
        nota.infNFe.det.push_back(std::move(det));
    }
    // Written back as numbers through emDouble, so the locale's decimal separator plays no part.
    // calcFrete is written only for an NF-e.
    venda.set("vprodutos", emDouble(somas.produtos));
    venda.set("vdesconto", emDouble(somas.descontos));
    if (!nfce) venda.set("calcFrete", emDouble(somas.fretes));
    // Balancing runs last, on the finished lines, and takes the freight sum from before any
    // adjustment.
    ajustarDiferencas(nota, venda, nfce, somas.fretes);
}

void PreencherTotais(f::Note& nota, const json::Object& venda, ModeloNota modelo) {
    const bool nfce = modelo == ModeloNota::NFCe;
    auto total = [&](std::string_view chave) { return ArredondarTotal2(NumeroDocumento(venda, chave)); };
    f::IcmsTot& t = nota.infNFe.total.ICMSTot;
    // The ICMS figures come from the sale's totals, rounded. The item value totals below are
    // summed from the lines, after ajustarDiferencas.
    t.vBC = total("bc_icms");
    t.vICMS = total("total_icms");
    t.vBCST = total("bc_icms_st");
    t.vST = total("total_icms_st");
    // The layout's totals of the items' values are their sums.
    t.vProd = t.vDesc = t.vFrete = t.vSeg = t.vOutro = f::Decimal(0, 2);
    for (const f::Det& d : nota.infNFe.det) {
        const f::Prod& p = d.prod;
        t.vProd = t.vProd + p.vProd;
        // Optional fields count only when set.
        for (auto [soma, valor] : {std::pair{&t.vDesc, &p.vDesc}, std::pair{&t.vFrete, &p.vFrete},
                                   std::pair{&t.vSeg, &p.vSeg}, std::pair{&t.vOutro, &p.vOutro}})
            if (*valor) *soma = *soma + **valor;
    }
    // vII is 0 here whatever the items' import groups hold.
    t.vII = f::Decimal();
    t.vIPI = total("total_ipi");
    t.vPIS = total("total_pis");
    t.vCOFINS = total("total_cofins");
    t.vNF = total("total_nota");
    // The approximate taxes of the note are its items' (the authority refuses any other figure);
    // an item carries them only for a final consumer.
    t.vTotTrib = f::Decimal(0, 2);
    for (const f::Det& d : nota.infNFe.det)
        if (d.imposto.vTotTrib) t.vTotTrib = *t.vTotTrib + *d.imposto.vTotTrib;
    // The NF-e's totals of the destination state's share are the sums of its items' (the
    // authority refuses any other figure); the groups are out when no item has the share.
    t.vFCPUFDest.reset();
    t.vICMSUFDest.reset();
    t.vICMSUFRemet.reset();
    if (!nfce) {
        for (const f::Det& d : nota.infNFe.det) {
            if (!d.imposto.ICMSUFDest) continue;
            const f::IcmsUfDest& u = *d.imposto.ICMSUFDest;
            // An item's vFCPUFDest may be absent and then counts as 0; its other two values are
            // added as they stand.
            t.vFCPUFDest = t.vFCPUFDest.value_or(f::Decimal()) + u.vFCPUFDest.value_or(f::Decimal());
            t.vICMSUFDest = t.vICMSUFDest.value_or(f::Decimal()) + u.vICMSUFDest;
            t.vICMSUFRemet = t.vICMSUFRemet.value_or(f::Decimal()) + u.vICMSUFRemet;
        }
    }
    f::RetTrib& r = nota.infNFe.total.retTrib;
    // Retentions come straight from the sale's figures, rounded to 2 decimals.
    r.vRetPIS = total("retpis");
    r.vRetCOFINS = total("retcofins");
    r.vRetCSLL = total("retcsll");
    r.vBCIRRF = total("bcirrf");
    r.vIRRF = total("irrf");
    r.vBCRetPrev = total("bcretprev");
    r.vRetPrev = total("retprev");
    // The ISSQN totals are reset to an empty group.
    nota.infNFe.total.ISSQNtot = f::IssqnTot{};
}

void PreencherInformacoesComplementares(f::Note& nota, const json::Object& venda, ModeloNota modelo) {
    std::vector<std::string> linhas;
    const std::string dados = texto(venda, "dados_adicionais");
    if (!dados.empty()) {
        std::string linha;
        // CR, LF and CRLF each end one line: "a\nb\r\nc" gives a, b and c, rejoined below as
        // "a\r\nb\r\nc\r\n".
        for (std::size_t i = 0; i < dados.size(); ++i) {
            if (dados[i] == '\r' || dados[i] == '\n') {
                if (dados[i] == '\r' && i + 1 < dados.size() && dados[i + 1] == '\n') ++i;
                linhas.push_back(linha);
                linha.clear();
            } else {
                linha += dados[i];
            }
        }
        linhas.push_back(linha);
    }
    if (modelo == ModeloNota::NFCe) {
        const double cashback = NumeroDocumento(venda, "t_cashback");
        if (cashback > 0) linhas.push_back(" Credito CASHBACK: " + TextoDecimal(cashback));
    } else {
        const double ipi = NumeroDocumento(venda, "tdevolucao_ipi");
        const double st = NumeroDocumento(venda, "tdevolucao_st");
        if (ipi > 0) linhas.push_back("Devolução Credito IPI : " + TextoDecimal(ipi));
        if (st > 0) linhas.push_back("Devolução Credito ICMS ST : " + TextoDecimal(st));
    }
    std::string infCpl;
    for (const std::string& l : linhas)
        infCpl += l + "\r\n";
    // With nothing but blanks, infAdic is left untouched, earlier text included.
    if (Aparar(infCpl).empty()) return;
    if (!nota.infNFe.infAdic) nota.infNFe.infAdic = f::InfAdic{};
    nota.infNFe.infAdic->infCpl = infCpl;
}

void PreencherObservacoesIbpt(f::Note& nota, const json::Object& venda) {
    // One note, one tax figure: the text shows what the note declares in vTotTrib (the sum of its
    // items), never the sale's total_ibpt beside it.
    const f::Decimal ibpt = nota.infNFe.total.ICMSTot.vTotTrib.value_or(f::Decimal());
    // infAdFisco is cleared on every call, while obsCont is only appended to.
    if (nota.infNFe.infAdic) nota.infNFe.infAdic->infAdFisco.clear();
    // IBPT text goes in only when the buyer is a final consumer and the items declared a positive
    // vTotTrib.
    if (!LogicoDocumento(venda["cliente"].asObject(), "consumidor_final") || ibpt <= f::Decimal()) return;
    if (!nota.infNFe.infAdic) nota.infNFe.infAdic = f::InfAdic{};
    nota.infNFe.infAdic->obsCont.push_back(
        {"Fonte IBPT: ", "Valor Aprox.tributos " + ibpt.text(0, ibpt.scale()) + " (" +
                             TextoDecimal(NumeroDocumento(venda, "aliq_ibpt")) + " %)"});
    nota.infNFe.infAdic->obsCont.push_back({"Lei", "(Lei nº 12.741/12, de 8 de dezembro de 2012)"});
}

namespace {

void pararSeTotaisErrados(const std::vector<std::string>& erros) {
    if (erros.empty()) return;
    // All the reasons go into one refusal, each after a CR.
    std::string mensagem = "Os totais da nota não conferem:";
    for (const std::string& e : erros)
        mensagem += "\r" + e;
    PararEmissaoFiscal(mensagem);
}

void pararSeForaDoSchema(const f::ValidationResult& validacao) {
    if (validacao.ok) return;
    std::string mensagem = "Documento fora do schema:";
    for (const std::string& m : validacao.messages)
        mensagem += "\r" + m;
    PararEmissaoFiscal(mensagem);
}

}  // namespace

void ConferirTotaisNota(const std::string& xml) {
    // The text form parses the XML; the NoteDocument form works on the tree already read.
    pararSeTotaisErrados(f::checkTotals(xml));
}

void ConferirTotaisNota(const f::NoteDocument& xml) {
    pararSeTotaisErrados(xml.checkTotals());
}

void ValidarNotaNoSchema(const std::string& xml) {
    pararSeForaDoSchema(f::validate(xml, f::kNoteSchema));
}

void ValidarNotaNoSchema(const f::NoteDocument& xml) {
    pararSeForaDoSchema(xml.validate(f::kNoteSchema));
}

void GravarChavesDaNota(json::Object& documento, const json::Object& preenchido) {
    auto copiar = [](json::Object& destino, const json::Object& origem, std::string_view chave) {
        const json::Value* v = origem.find(chave);
        // Only present, non-null values are copied, so a key the filling never wrote keeps the
        // document's value.
        if (v && !v->isNull()) destino.set(chave, *v);
    };
    for (const char* chave : {"vprodutos", "vdesconto", "calcFrete", "bc_icms", "total_icms"})
        copiar(documento, preenchido, chave);
    const json::Value* cliente = preenchido.find("cliente");
    json::Value* clienteDocumento = documento.find("cliente");
    if (cliente && cliente->isObject() && clienteDocumento && clienteDocumento->isObject())
        copiar(clienteDocumento->asObject(), cliente->asObject(), "fone");
    const json::Value* itens = preenchido.find("itens");
    json::Value* itensDocumento = documento.find("itens");
    if (!itens || !itens->isArray() || !itensDocumento || !itensDocumento->isArray()) return;
    const json::Array& de = itens->asArray();
    json::Array& para = itensDocumento->asArray();
    // Items are matched by position, up to the shorter array; a pair where either side is not an
    // object is skipped.
    for (std::size_t i = 0; i < de.size() && i < para.size(); ++i) {
        if (!de[i].isObject() || !para[i].isObject()) continue;
        for (const char* chave : {"aliq_icms", "vl_icms", "bc_icms", "tributavel_valor",
                                  "tributavel_quantidade", "origem_mercadoria"})
            copiar(para[i].asObject(), de[i].asObject(), chave);
    }
}

f::DetPag LinhaPagamento(const std::string& tPag, const f::Decimal& valor) {
    f::DetPag p;
    // Every line made here is marked "0"; PreencherPagamentosNFe builds its credit line ("1")
    // itself.
    p.indPag = "0";
    p.tPag = tPag;
    p.vPag = valor;
    return p;
}

bool PagamentoSemValor(f::Pag& pag, const json::Object& venda) {
    // pag is reset on every call, so the caller starts from an empty group whichever way this
    // returns.
    pag = f::Pag{};
    const std::string finalidade = Aparar(venda["finalidade_documento"].asString());
    // Only a return, complement or adjustment, compared trimmed, has no payment value.
    if (finalidade != "devolucao" && finalidade != "complementar" && finalidade != "ajuste") return false;
    // Nothing is paid; the layout still wants one line, "without payment".
    f::DetPag p;
    p.tPag = "90";
    pag.detPag.push_back(p);
    return true;
}

f::Decimal LinhasPagamento(f::Pag& pag, const json::Array& registros, const f::Decimal& total) {
    auto valorDe = [&](std::size_t i) {
        return ValorFiscal(
            NumeroDocumento(registros[i].asObject(), "valor", "pagamento " + std::to_string(i + 1)));
    };
    f::Decimal soma(0, 4);
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const json::Object& r = registros[i].asObject();
        // Change (troco) records stay out of the sum paid.
        if (Aparar(r["tipo_liquidacao"].asString()) != "troco") soma = soma + valorDe(i);
    }
    // Example: a total of 50.00 paid with 100.00 in cash and a troco record of 50.00 gives a sum
    // of 100, an excess of 50 and a shortfall of 0. That makes one "01" line of 100.00 and vTroco
    // 50.00.
    const f::Decimal excesso = soma > total ? soma - total : f::Decimal(0, 4);
    const f::Decimal falta = soma < total ? total - soma : f::Decimal(0, 4);
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const json::Object& r = registros[i].asObject();
        const std::string tipo = Aparar(r["tipo_liquidacao"].asString());
        const f::Decimal valor = valorDe(i);
        // Zero-valued and change records make no line, and a type not listed below stays "01".
        if (valor.isZero() || tipo == "troco") continue;
        f::DetPag p = LinhaPagamento("01", valor);
        if (tipo == "credito" || tipo == "debito") {
            p.tPag = tipo == "credito" ? "03" : "04";
            p.card = f::Card{};
            p.card->tpIntegra = 2;
        } else if (tipo == "vale" || tipo == "vale credito") {
            p.tPag = "05";
            p.xPag = "Vale Crédito(troca)";
        } else if (tipo == "vale_presente") {
            p.tPag = "12";
        } else if (tipo == "cheque") {
            p.tPag = "02";
        } else if (tipo == "pix") {
            p.tPag = "17";
        } else if (tipo == "cashback") {
            p.tPag = "99";
            p.xPag = "Cashback";
        }
        pag.detPag.push_back(p);
    }
    // Change is declared only when nothing is missing; the shortfall goes back to the caller.
    if (falta.isZero()) pag.vTroco = excesso;
    return falta;
}

}  // namespace pdv::printing
