// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/nfce.h"

#include <QDateTime>
#include <algorithm>

#include "platform/fiscal/datetime.h"
#include "platform/fiscal/key.h"
#include "platform/fiscal/qrcode_nfce.h"
#include "platform/fiscal/xml.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

namespace f = platform::fiscal;
namespace json = platform::json;
using startup::Aparar;
using startup::SomenteNumeros;

namespace {

// The moment of an ISO-8601 text of the document. A text without an offset is the company's
// wall clock (a local draft keeps "yyyy-mm-dd hh:nn:ss"), not UTC.
std::chrono::sys_seconds momento(const std::string& iso, const std::string& fuso) {
    std::string t = Aparar(iso);
    if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
    const bool comFuso = t.size() > 10 && t.find_first_of("Z+-", 10) != std::string::npos;
    const std::chrono::sys_seconds lido(std::chrono::seconds(startup::IsoParaDataHora(t).toSecsSinceEpoch()));
    return comFuso ? lido : lido - std::chrono::minutes(f::offsetMinutes(Aparar(fuso)));
}

f::DetPag pagamento(const std::string& tPag, const f::Decimal& valor) {
    f::DetPag p;
    p.indPag = "0";
    p.tPag = tPag;
    p.vPag = valor;
    return p;
}

}  // namespace

std::string DataHoraNota(const std::string& iso, const std::string& fuso) {
    return f::layoutDateTime(momento(iso, fuso), fuso);
}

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

bool PagamentoSemValor(f::Pag& pag, const json::Object& venda) {
    pag = f::Pag{};
    const std::string finalidade = Aparar(venda["finalidade_documento"].asString());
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
        if (Aparar(r["tipo_liquidacao"].asString()) != "troco") soma = soma + valorDe(i);
    }
    const f::Decimal excesso = soma > total ? soma - total : f::Decimal(0, 4);
    const f::Decimal falta = soma < total ? total - soma : f::Decimal(0, 4);
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const json::Object& r = registros[i].asObject();
        const std::string tipo = Aparar(r["tipo_liquidacao"].asString());
        const f::Decimal valor = valorDe(i);
        if (valor.isZero() || tipo == "troco") continue;
        f::DetPag p = pagamento("01", valor);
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
    if (falta.isZero()) pag.vTroco = excesso;
    return falta;
}

void PreencherPagamentosNFCe(f::Note& nota, const json::Object& venda) {
    f::Pag& pag = nota.infNFe.pag;
    if (PagamentoSemValor(pag, venda)) return;
    // The note's total as vNF carries it.
    const f::Decimal total = ArredondarTotal2(NumeroDocumento(venda, "total_nota"));
    const json::Array& registros = venda["pagamento"].asArray();
    if (registros.empty()) {
        pag.detPag.push_back(pagamento("01", total));
        return;
    }
    const f::Decimal falta = LinhasPagamento(pag, registros, total);
    if (falta > f::Decimal()) {
        f::DetPag p = pagamento("99", falta);
        p.xPag = "arredondamento";
        pag.detPag.push_back(p);
    }
}

std::string DataHoraContingencia(const json::Object& venda,
                                 const std::optional<std::chrono::sys_seconds>& inicio,
                                 const std::string& fuso) {
    // Contingency since the moment it began, never after the sale itself.
    const std::string doDocumento = Aparar(venda["inicio_contingencia"].asString());
    std::chrono::sys_seconds quando =
        !doDocumento.empty() ? momento(doDocumento, fuso)
        : inicio
            ? *inicio
            : std::chrono::sys_seconds(std::chrono::seconds(platform::format::instant().toSecsSinceEpoch()));
    quando = std::min(quando, momento(venda["data_emissao"].asString(), fuso));
    return f::layoutDateTime(quando, fuso);
}

json::Object IniciarNota(f::Note& nota, const json::Object& documento, ModeloNota modelo,
                         const ConfiguracaoNota& config,
                         const std::function<Contingencia(const std::string& tipo)>& contingencia) {
    if (!config.certificado) throw f::SignatureError("Certificado digital não configurado");
    json::Object venda = documento;
    f::Ide& ide = nota.infNFe.ide;
    ide.mod = modelo == ModeloNota::NFCe ? 65 : 55;
    ide.tpAmb = config.tpAmb;
    ide.verProc = "1.0.0.0";
    const std::string tipo = platform::text::toLowerAscii(Aparar(venda["tipo_emissao"].asString()));
    if (tipo == "normal") {
        ide.tpEmis = 1;
    } else {
        const Contingencia c = contingencia(tipo);
        ide.tpEmis = c.tpEmis;
        ide.dhCont = DataHoraContingencia(venda, config.inicioContingencia, config.fuso);
        ide.xJust = c.xJust;
    }
    venda.set("vprodutos", 0);
    venda.set("vdesconto", 0);
    return venda;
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
