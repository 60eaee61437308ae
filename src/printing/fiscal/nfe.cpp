// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/nfe.h"

#include <QDateTime>

#include "platform/fiscal/key.h"
#include "platform/fiscal/xml.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

namespace f = platform::fiscal;
namespace json = platform::json;
using platform::text::toLowerAscii;
using startup::Aparar;
using startup::MsgErro;
using startup::SomenteNumeros;

namespace {

std::string texto(const json::Object& o, std::string_view chave) {
    return o[chave].asString();
}

// A member that may come as a number or as a text ("1", 1), as an integer.
int inteiroDe(const json::Object& o, std::string_view chave) {
    const json::Value& v = o[chave];
    // A text is parsed as a whole number and gives 0 when it is not one ("1" → 1, "abc" → 0). Any
    // other value goes through NumeroDocumento, which stops the emission on a non-number, and the
    // cast truncates toward zero (2.7 → 2).
    if (v.isString()) return InteiroDocumento(v.asString());
    return static_cast<int>(NumeroDocumento(o, chave));
}

bool brasileiro(const json::Object& cliente) {
    // Only the ASCII case is folded and nothing is trimmed. "Brasil" and "BRASIL" count as
    // Brazilian, while " brasil" or "Brazil" make the client foreign, which turns off the city,
    // CEP and street-number checks.
    return toLowerAscii(texto(cliente, "pais")) == "brasil";
}

// An IE as the layout takes it: without its mask.
std::string inscricao(const std::string& ie) {
    // The mask goes first, then the surrounding blanks.
    return Aparar(startup::RemoverMascara(ie));
}

std::string numeroDup(std::size_t n) {
    // Pads with zeros to at least three digits: 1 → "001", 42 → "042", and 1234 stays "1234".
    const std::string t = std::to_string(n);
    return t.size() >= 3 ? t : std::string(3 - t.size(), '0') + t;
}

}  // namespace

void ValidarDestinatarioNFe(json::Object& venda) {
    // The checks run in this order, and MsgErro ends the operation at the first that fails. The
    // phone below is padded only when every earlier check passed, and the edit lands on the
    // working copy, which reaches the caller's document only through GravarChavesDaNota.
    json::Object& cliente = venda["cliente"].asObject();
    const bool nacional = brasileiro(cliente);
    if (texto(cliente, "nome").empty()) MsgErro("Razao/Nome não informado");
    if (texto(cliente, "cpf_cnpj").empty()) MsgErro("Documento(cpf/cnpj) não informado");
    const std::string pessoa = texto(venda, "tipo_pessoa");
    // The person type is read from the sale's top level here. Only "f" or "j" gets its CPF/CNPJ
    // validated; any other value passes unchecked.
    if (pessoa == "f" || pessoa == "j") startup::ValidacaoDocumento(texto(cliente, "cpf_cnpj"));
    // A missing or non-numeric IBGE code reads as 0 and stops a Brazilian client only.
    if (InteiroDocumento(texto(cliente, "ibge")) == 0 && nacional) MsgErro("Cidade Invalida");
    if (texto(cliente, "pais").empty()) MsgErro("Pais Não informado");
    if (texto(cliente, "cidade").empty() && nacional) MsgErro("Cidade Não Informado");
    // The length counts the raw text, mask included: "(51)1234" has 8 characters and is kept,
    // while anything shorter becomes ten zeros.
    if (texto(cliente, "fone").size() < 8) cliente.set("fone", "0000000000");
    // "00000-000" reduces to 0 and is refused like a missing CEP.
    if (InteiroDocumento(SomenteNumeros(texto(cliente, "cep"))) == 0 && nacional)
        MsgErro("Cep Invalida ou não informado");
    if (texto(cliente, "numero").empty() && nacional) MsgErro("Numero Predial Não Informado");
}

void AjustarRegimeNFe(json::Object& venda) {
    // Read from empresa through inteiroDe, so an absent or unreadable regime is 0 and stops here.
    const int regime = inteiroDe(venda["empresa"].asObject(), "regime_id");
    if (regime == 0)
        MsgErro("Regime empresa não definido, va em parametros> empresa  e defina o regime tributacao");
    if (regime != 1 || Aparar(texto(venda, "finalidade_documento")) == "devolucao") return;
    // Simples Nacional outside a return: the per-item ICMS rate, value and base and the sale's
    // ICMS base and total become 0 before PreencherItens and PreencherTotais read them, so the
    // note carries no ICMS. GravarChavesDaNota later copies these zeros into the document.
    json::Array& itens = venda["itens"].asArray();
    for (std::size_t i = 0; i < itens.size(); ++i)
        for (const char* chave : {"aliq_icms", "vl_icms", "bc_icms"})
            itens[i].asObject().set(chave, 0);
    venda.set("bc_icms", 0);
    venda.set("total_icms", 0);
}

void PreencherIdentificacaoNFe(f::Note& nota, const json::Object& venda, const std::string& fuso) {
    f::Ide& ide = nota.infNFe.ide;
    const std::string destino = texto(venda, "destino_operacao");
    // Any value other than "exterior" or "interestadual" is an internal operation (1).
    // PreencherNFe drops every item's destination-state share unless this is 2.
    ide.idDest = destino == "exterior" ? 3 : destino == "interestadual" ? 2 : 1;
    ide.indFinal = LogicoDocumento(venda["cliente"].asObject(), "consumidor_final") ? 1 : 0;
    ide.natOp = texto(venda, "n_coi");
    ide.nNF = static_cast<int>(NumeroDocumento(venda, "documento"));
    // A random code, never the note's own number (the authority refuses that).
    ide.cNF = f::drawCNF(ide.nNF);
    // 0 (absent or unreadable) keeps whatever ide.mod already held.
    if (const int modelo = inteiroDe(venda, "modelo"); modelo != 0) ide.mod = modelo;
    ide.serie = inteiroDe(venda, "n_serie");
    ide.dhEmi = DataHoraNota(texto(venda, "data_emissao"), fuso);
    const std::string saida = Aparar(texto(venda, "data_saida"));
    // A blank exit date leaves dhSaiEnt empty; otherwise it goes through the same time-zone
    // conversion as dhEmi.
    ide.dhSaiEnt = saida.empty() ? std::string() : DataHoraNota(saida, fuso);
    // Cleared first so a note filled again does not keep an earlier accountant. Only a CNPJ of
    // exactly 14 digits is authorised.
    nota.infNFe.autXML.clear();
    const std::string contador = SomenteNumeros(texto(venda["emitente"].asObject(), "contador_cnpj"));
    if (contador.size() == 14) nota.infNFe.autXML.push_back(f::AutXML{contador, {}});
    const int presenca = inteiroDe(venda, "presenca_id");
    // 0 to 4 go over as they are and 5 becomes 9; any other value leaves indPres as it was.
    if (presenca >= 0 && presenca <= 4)
        ide.indPres = presenca;
    else if (presenca == 5)
        ide.indPres = 9;
    const std::string es = toLowerAscii(Aparar(texto(venda, "entrada_saida")));
    // The note is an exit (1) only when the trimmed, lower-cased text starts with 's' ("Saida",
    // "S"). Blank or anything else is an entry (0).
    ide.tpNF = !es.empty() && es[0] == 's' ? 1 : 0;
    ide.tpImp = 1;
    const std::string finalidade = texto(venda, "finalidade_documento");
    // Compared untrimmed; a finality not listed here leaves finNFe as it was.
    if (finalidade == "normal" || finalidade == "importacao" || finalidade == "exportacao")
        ide.finNFe = 1;
    else if (finalidade == "complementar")
        ide.finNFe = 2;
    else if (finalidade == "ajuste")
        ide.finNFe = 3;
    else if (finalidade == "devolucao")
        ide.finNFe = 4;
    ide.procEmi = 0;
}

void PreencherDestinatarioNFe(f::Note& nota, const json::Object& venda) {
    const json::Object& cliente = venda["cliente"].asObject();
    f::Dest dest;
    // The writer cuts it to the layout's 60 characters, as every text of the note.
    dest.xNome = texto(cliente, "nome");
    // 14 digits make a CNPJ and any other length a CPF; the foreign branch below clears both.
    const std::string documento = SomenteNumeros(texto(cliente, "cpf_cnpj"));
    if (documento.size() == 14)
        dest.CNPJ = documento;
    else
        dest.CPF = documento;
    f::Endereco e;
    e.CEP = InteiroDocumento(SomenteNumeros(texto(cliente, "cep")));
    e.xLgr = texto(cliente, "endereco");
    e.nro = texto(cliente, "numero");
    e.xCpl = texto(cliente, "complemento");
    e.xBairro = texto(cliente, "bairro");
    e.xMun = texto(cliente, "cidade");
    e.UF = texto(cliente, "uf");
    e.cMun = InteiroDocumento(texto(cliente, "ibge"));
    // The layout takes the phone as digits only.
    e.fone = SomenteNumeros(texto(cliente, "fone"));
    const std::string pessoa = texto(cliente, "tipo_pessoa");
    if (pessoa == "j" || pessoa == "f") {
        // A Brazilian person ("j" or "f", read from cliente) gets country 1058, BRASIL; any other
        // type is handled as foreign below.
        e.cPais = 1058;
        e.xPais = "BRASIL";
    }
    if (pessoa == "j") {
        // 1 → 9, 2 → 2 and 3 → 1; another id leaves indIEDest at Dest's default.
        switch (inteiroDe(cliente, "contribuinte_tributacao_id")) {
            case 1:
                dest.indIEDest = 9;
                break;
            case 2:
                dest.indIEDest = 2;
                break;
            case 3:
                dest.indIEDest = 1;
                break;
            default:
                break;
        }
        dest.IE = inscricao(texto(cliente, "rg_ie"));
    } else if (pessoa == "f") {
        dest.indIEDest = 9;
        // The raw text must have exactly 11 characters, so only an unmasked CPF brings the rural
        // producer's registration in as IE; a masked CPF has 14.
        if (texto(cliente, "cpf_cnpj").size() == 11) dest.IE = Aparar(texto(cliente, "produtor_rural"));
    } else {
        // A foreign recipient: the document's digits become idEstrangeiro, and the address takes
        // the exterior values (CEP 0, city 9999999, EXTERIOR, EX).
        dest.idEstrangeiro = documento;
        dest.CNPJ.clear();
        dest.CPF.clear();
        e.CEP = 0;
        e.cMun = 9999999;
        e.xMun = "EXTERIOR";
        e.UF = "EX";
        dest.indIEDest = 9;
        e.cPais = startup::ValidaPais(texto(cliente, "pais"));
        // QString upper-cases accented letters as well as ASCII ones.
        e.xPais = QString::fromStdString(Aparar(texto(cliente, "pais"))).toUpper().toStdString();
        dest.IE.clear();
    }
    dest.enderDest = e;
    nota.infNFe.dest = dest;
}

void PreencherReferenciasNFe(f::Note& nota, const json::Object& venda) {
    const std::string referencias = texto(venda, "referencia_fiscal");
    std::size_t inicio = 0;
    // Splits on CR and LF alike, so a CRLF yields an empty piece, dropped with every blank line.
    // The <= lets the last piece without a line break be read: "K1\r\nK2" gives "K1", "" and "K2",
    // hence two references. NFref is appended to, not cleared.
    while (inicio <= referencias.size()) {
        std::size_t fim = referencias.find_first_of("\r\n", inicio);
        if (fim == std::string::npos) fim = referencias.size();
        const std::string linha = Aparar(referencias.substr(inicio, fim - inicio));
        if (!linha.empty()) {
            f::NoteReference r;
            r.refNFe = linha;
            nota.infNFe.ide.NFref.push_back(r);
        }
        inicio = fim + 1;
    }
}

void PreencherTransporteNFe(f::Note& nota, const json::Object& venda) {
    f::Transp& t = nota.infNFe.transp;
    // Reset first so a refill starts from an empty group.
    t = f::Transp{};
    const json::Object& tr = venda["transportador"].asObject();
    const bool pagaDestinatario = texto(venda, "frete_por_conta") == "D";
    const std::string documento = SomenteNumeros(texto(tr, "cpf_cnpj"));
    if (!documento.empty()) {
        // With a carrier the mode is 1 when the recipient pays the freight ("D"), else 0. Without
        // one but with freight it is 1 or 3, and with neither it is 9.
        t.modFrete = pagaDestinatario ? 1 : 0;
        f::Transporta c;
        if (documento.size() == 14)
            c.CNPJ = documento;
        else
            c.CPF = documento;
        c.xNome = texto(tr, "nome");
        c.IE = inscricao(texto(tr, "rg_ie"));
        c.xEnder = texto(tr, "endereco");
        c.xMun = texto(tr, "cidade");
        c.UF = texto(tr, "uf");
        std::string placa = texto(tr, "placa_veiculo");
        const std::string pais = toLowerAscii(Aparar(texto(tr, "pais")));
        // A blank country counts as Brazil; only a named other country clears the Brazilian
        // document and IE.
        if (!pais.empty() && pais != "brasil") {
            // A foreign carrier: no Brazilian document nor IE.
            c.CNPJ.clear();
            c.CPF.clear();
            c.IE.clear();
            c.xMun = "EXTERIOR";
            c.UF = "EX";
            placa = Aparar(placa);
        }
        t.transporta = c;
        // The plate is trimmed only for a foreign carrier. Any non-empty plate adds the vehicle
        // group with the vehicle's state.
        if (!placa.empty()) t.veicTransp = f::VeicTransp{placa, texto(tr, "uf_veiculo"), {}};
    } else if (NumeroDocumento(venda, "total_frete") != 0) {
        t.modFrete = pagaDestinatario ? 1 : 3;
    } else {
        t.modFrete = 9;
    }
    // retTransp with every value 0 is no retention: the group stays out.
    f::Vol vol;
    const double volume = NumeroDocumento(venda, "volume");
    // Only positive volumes, truncated to whole units: 2.9 → "2".
    if (volume > 0) vol.qVol = std::to_string(static_cast<long long>(volume));
    vol.esp = texto(venda, "especie");
    // A positive manual weight overrides the computed one. Each weight goes at three decimals, and
    // only when positive.
    const double pesoL = NumeroDocumento(venda, "peso_liquido_manual") > 0
                             ? NumeroDocumento(venda, "peso_liquido_manual")
                             : NumeroDocumento(venda, "peso_liquido");
    const double pesoB = NumeroDocumento(venda, "peso_bruto_manual") > 0
                             ? NumeroDocumento(venda, "peso_bruto_manual")
                             : NumeroDocumento(venda, "peso_bruto");
    if (pesoL > 0) vol.pesoL = f::Decimal::fromDouble(pesoL, 3);
    if (pesoB > 0) vol.pesoB = f::Decimal::fromDouble(pesoB, 3);
    // One volume group is added on every call, even with no field filled.
    t.vol.push_back(vol);
}

void PreencherPagamentosNFe(f::Note& nota, const json::Object& venda, const std::string& hoje) {
    f::Pag& pag = nota.infNFe.pag;
    // cobr is reset here and PagamentoSemValor resets pag, so a refill starts clean. A return,
    // complement or adjustment stops there with its single "90" line.
    nota.infNFe.cobr.reset();
    if (PagamentoSemValor(pag, venda)) return;
    // The note's total as vNF carries it.
    const f::Decimal total = ArredondarTotal2(NumeroDocumento(venda, "total_nota")).rescaled(4);
    const json::Array& registros = venda["pagamento"].asArray();
    f::Decimal pago(0, 4);
    // This sum takes every record, troco included, each rounded to 2 decimals. LinhasPagamento
    // keeps troco out of its own sum, and its returned shortfall is not used here.
    for (std::size_t i = 0; i < registros.size(); ++i)
        pago = pago + ArredondarTotal2(NumeroDocumento(registros[i].asObject(), "valor",
                                                       "pagamento " + std::to_string(i + 1)))
                          .rescaled(4);
    LinhasPagamento(pag, registros, total);
    // Example: a total of 100.00 and payments of 60.00 leave 40.0000. That is billed as a credit
    // line (indPag 1, tPag 14) and an invoice fat of documento, 100, 60 and 40.
    const f::Decimal liquido = total - pago;
    if (liquido > f::Decimal()) {
        // What the payments leave is billed: its line in pag, on credit, and its instalments.
        f::DetPag p;
        p.indPag = "1";
        p.tPag = "14";
        p.vPag = liquido;
        pag.detPag.push_back(p);

        f::Cobr cobr;
        cobr.fat = f::Fat{texto(venda, "documento"), total, pago, liquido};
        const json::Array& parcelas = venda["desdobramento"].asArray();
        f::Decimal soma(0, 4);
        for (std::size_t j = 0; j < parcelas.size(); ++j) {
            const json::Object& r = parcelas[j].asObject();
            const QDateTime vencimento = startup::TextoParaData(texto(r, "vencimento"));
            // Numbered from "001". The due date is reduced to its day in the layout's form, and
            // the value keeps four decimals.
            f::Dup d{numeroDup(j + 1), vencimento.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                     ValorFiscal(NumeroDocumento(r, "valor", "desdobramento " + std::to_string(j + 1)))};
            soma = soma + d.vDup;
            cobr.dup.push_back(d);
        }
        // With no instalment records, one instalment due on hoje bills the whole net value.
        if (cobr.dup.empty()) {
            cobr.dup.push_back(f::Dup{"001", hoje, liquido});
        } else if (soma != liquido) {
            // The instalments bill exactly the net value: the difference goes to the last one.
            f::Dup& ultima = cobr.dup.back();
            // Example: 100.0000 in three instalments of 33.3333 sums to 99.9999, so the last one
            // becomes 33.3334.
            ultima.vDup = ultima.vDup + (liquido - soma);
        }
        nota.infNFe.cobr = cobr;
    }
    // Still empty only when no record had a non-zero value and nothing was left to bill, as with a
    // total of 0. The layout still wants one line, "90".
    if (pag.detPag.empty()) {
        f::DetPag p;
        p.tPag = "90";
        pag.detPag.push_back(p);
    }
}

NFePreenchida PreencherNFe(json::Object& documento, const ConfiguracaoNFe& config) {
    NFePreenchida r;
    f::Note& nota = r.nota;
    const f::Ide& ide = nota.infNFe.ide;
    json::Object venda = IniciarNota(nota, documento, ModeloNota::NFe, config, [](const std::string& tipo) {
        // The contingency web service: Rio Grande do Sul's when asked, else the national one.
        return Contingencia{tipo == "tesvcrs" ? 7 : 6, " Queda servidor Sefaz do Estado"};
    });
    // Validation and the regime's zeroing come before any section, because PreencherItens and
    // PreencherTotais read the ICMS figures that AjustarRegimeNFe may zero.
    ValidarDestinatarioNFe(venda);
    AjustarRegimeNFe(venda);
    PreencherIdentificacaoNFe(nota, venda, config.fuso);
    // PreencherItens starts its freight sum from calcFrete. Zeroing it here makes the calcFrete
    // written back the sum of this note's item freights alone.
    venda.set("calcFrete", 0);
    PreencherResponsavelTecnico(
        nota, config.responsavelTecnico ? *config.responsavelTecnico : LerResponsavelTecnico());
    PreencherEmitente(nota, venda, ModeloNota::NFe);
    PreencherDestinatarioNFe(nota, venda);
    // In homologation the authority wants the recipient's name to say the note is worth nothing.
    if (config.tpAmb == 2)
        nota.infNFe.dest->xNome = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
    PreencherReferenciasNFe(nota, venda);
    PreencherItens(nota, venda, ModeloNota::NFe);
    // The destination state's share belongs to an interstate sale only (else the schema and the
    // authority refuse the group).
    if (ide.idDest != 2)
        for (f::Det& d : nota.infNFe.det)
            d.imposto.ICMSUFDest.reset();
    // Totals come after the share is dropped, since they sum the items' ICMSUFDest groups. They
    // also come after the items, whose freight and other expenses ajustarDiferencas has already
    // balanced.
    PreencherTotais(nota, venda, ModeloNota::NFe);
    PreencherTransporteNFe(nota, venda);
    // The date part of dhEmi becomes the due date of the single instalment when the sale has none.
    PreencherPagamentosNFe(nota, venda, ide.dhEmi.substr(0, 10));
    PreencherInformacoesComplementares(nota, venda, ModeloNota::NFe);
    PreencherObservacoesIbpt(nota, venda);

    r.chave = f::fillKey(nota.infNFe);
    // The note's text is read once: its totals, its signature and the schema work on that tree.
    f::NoteDocument xml(f::writeXml(nota));
    ConferirTotaisNota(xml);
    // Totals are checked before signing and the schema after it, so the schema check covers the
    // signature too.
    xml.sign(*config.certificado);
    ValidarNotaNoSchema(xml);
    r.xml = xml.text();
    // Only now, with the note made, do the filling's changes reach the caller's document.
    GravarChavesDaNota(documento, venda);
    return r;
}

}  // namespace pdv::printing
