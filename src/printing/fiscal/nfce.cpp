// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/nfce.h"

#include "platform/fiscal/key.h"
#include "platform/fiscal/qrcode_nfce.h"
#include "platform/fiscal/xml.h"
#include "platform/fiscal/xml_signature.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

namespace f = platform::fiscal;
namespace json = platform::json;
using startup::Aparar;
using startup::SomenteNumeros;

void PreencherIdentificacaoNFCe(f::Note& nota, const json::Object& venda, const std::string& fuso) {
    f::Ide& ide = nota.infNFe.ide;
    ide.idDest = 1;
    ide.indFinal = 1;
    ide.natOp = venda["n_coi"].asString();
    ide.nNF = static_cast<int>(venda["documento"].asInteger());
    // A random code, never the note's own number (the authority refuses that).
    ide.cNF = f::drawCNF(ide.nNF);
    if (const int modelo = static_cast<int>(venda["modelo"].asInteger()); modelo != 0) ide.mod = modelo;
    ide.serie = static_cast<int>(venda["n_serie"].asInteger());
    ide.dhEmi = DataHoraNota(venda["data_emissao"].asString(), fuso);
    // An NFC-e carries no exit date-time: the authority refuses one.
    ide.dhSaiEnt.clear();
    nota.infNFe.autXML.clear();
    const std::string contador = SomenteNumeros(venda["empresa"].asObject()["contador_cnpj"].asString());
    if (contador.size() == 14) nota.infNFe.autXML.push_back(f::AutXML{contador, {}});
    nota.infNFe.transp.modFrete = 9;
    ide.indPres = 1;
    ide.tpNF = 1;
    ide.tpImp = 4;
    ide.finNFe = 1;
    ide.procEmi = 0;
}

void PreencherDestinatarioNFCe(f::Note& nota, const json::Object& venda) {
    const std::string documento = SomenteNumeros(Aparar(venda["cpf"].asString()));
    // A consumer who gave no document is no recipient: the group goes out whole.
    if (documento.empty()) {
        nota.infNFe.dest.reset();
        return;
    }
    f::Dest dest;
    dest.indIEDest = 9;
    if (documento.size() == 14)
        dest.CNPJ = documento;
    else
        dest.CPF = documento;
    nota.infNFe.dest = dest;
}

void PreencherPagamentosNFCe(f::Note& nota, const json::Object& venda) {
    f::Pag& pag = nota.infNFe.pag;
    if (PagamentoSemValor(pag, venda)) return;
    // The note's total as vNF carries it.
    const f::Decimal total = ArredondarTotal2(NumeroDocumento(venda, "total_nota"));
    const json::Array& registros = venda["pagamento"].asArray();
    if (registros.empty()) {
        pag.detPag.push_back(LinhaPagamento("01", total));
        return;
    }
    const f::Decimal falta = LinhasPagamento(pag, registros, total);
    if (falta > f::Decimal()) {
        f::DetPag p = LinhaPagamento("99", falta);
        p.xPag = "arredondamento";
        pag.detPag.push_back(p);
    }
}

NFCePreenchida PreencherNFCe(json::Object& documento, const ConfiguracaoNFCe& config) {
    NFCePreenchida r;
    f::Note& nota = r.nota;
    const f::Ide& ide = nota.infNFe.ide;
    // Offline contingency is the NFC-e's only one.
    json::Object venda = IniciarNota(nota, documento, ModeloNota::NFCe, config, [](const std::string&) {
        return Contingencia{9, "Sem conexão com a internet"};
    });

    PreencherIdentificacaoNFCe(nota, venda, config.fuso);
    PreencherResponsavelTecnico(
        nota, config.responsavelTecnico ? *config.responsavelTecnico : LerResponsavelTecnico());
    PreencherEmitente(nota, venda, ModeloNota::NFCe);
    PreencherDestinatarioNFCe(nota, venda);
    PreencherItens(nota, venda, ModeloNota::NFCe);
    // In homologation the authority wants the first item to say the note is worth nothing.
    if (config.tpAmb == 2 && !nota.infNFe.det.empty())
        nota.infNFe.det.front().prod.xProd =
            "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
    PreencherTotais(nota, venda, ModeloNota::NFCe);
    PreencherPagamentosNFCe(nota, venda);
    PreencherInformacoesComplementares(nota, venda, ModeloNota::NFCe);
    PreencherObservacoesIbpt(nota, venda);

    r.chave = f::fillKey(nota.infNFe);
    nota.infNFeSupl.reset();
    // The note's text is read once: its totals, its signature, its QR code and the schema all
    // work on that tree, which is written out once at the end.
    f::NoteDocument xml(f::writeXml(nota));
    ConferirTotaisNota(xml);
    xml.sign(*config.certificado);

    f::QrCodeData qr;
    qr.chave = r.chave;
    qr.tpAmb = config.tpAmb;
    qr.tpEmis = ide.tpEmis;
    qr.idCSC = config.idCSC;
    qr.csc = config.csc;
    if (ide.tpEmis == 9) {
        qr.dhEmi = ide.dhEmi;
        qr.vNF = nota.infNFe.total.ICMSTot.vNF.text(2);
        qr.digestValue = xml.digestValue();
    }
    nota.infNFeSupl = f::nfceSupplement(nota.infNFe.emit.enderEmit.UF, qr);
    xml.addNfceSupplement(*nota.infNFeSupl);
    ValidarNotaNoSchema(xml);
    r.xml = xml.text();
    GravarChavesDaNota(documento, venda);
    return r;
}

}  // namespace pdv::printing
