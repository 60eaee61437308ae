// An NFC-e of 1, 10 and 100 items, the whole way our code makes it (PreencherNFCe: the note filled
// from the sale document, its XML, the totals checked, signed with the company's certificate, the
// QR code added and the note validated against the official schema), beside a minimal libxml2 +
// xmlsec1 program measured in the same run: it parses the same finished note (the text ours
// made, without its signature), signs it with the same key (read once, as such a program keeps
// it), validates it against the same schema (compiled once) and writes the text.
//
//   fiscal_note_bench [runs] [notes] [items...]   (default 5 runs of 100 notes of 1, 10 and 100
//                                                 items; notes of 100 items or more run a fifth)
//
// Each run times ours and the reference in turn, note by note; the figures are the time per note,
// min / median / max over the runs, and the ratio of the medians against the goal.

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <stdexcept>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/json/json.h"
#include "printing/fiscal/nfce.h"
#include "support/caminhos.h"
#include "support/fiscal_cert.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"

using Clock = std::chrono::steady_clock;
namespace f = pdv::platform::fiscal;
namespace json = pdv::platform::json;

namespace {

constexpr double kGoal = 1.5;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A sale document of the sample shop (São Paulo, Simples Nacional) with `itens` items of 10.00
// each, paid in cash.
json::Object venda(const std::string& cnpj, int itens) {
    json::Object v = json::parseObject(R"({
      "id": 55, "hibrido_id": 120, "documento": 120, "modelo": 65, "n_serie": 1, "n_coi": "VENDA",
      "tipo_emissao": "normal", "data_emissao": "2026-12-14T13:00:00.000Z", "cpf": "",
      "finalidade_documento": "normal", "dados_adicionais": "Obrigado pela preferencia",
      "empresa": {"empresa": "LOJA EXEMPLO LTDA", "fantasia": "Loja Exemplo", "ie": "111222333444",
                  "contador_cnpj": "11.444.777/0001-61", "telefone": "(11) 3333-4444",
                  "cep": "01310-100", "endereco": "Avenida Paulista", "numero": "1000",
                  "bairro": "Bela Vista", "cidade": "Sao Paulo", "uf": "SP", "ibge_cidade": "3550308",
                  "regime_id": "1"},
      "cliente": {"id": 1, "consumidor_final": true},
      "total_ibpt": 0, "aliq_ibpt": 18.7, "bc_icms": 0, "total_icms": 0, "total_pis": 0, "total_cofins": 0
    })");
    v["empresa"].asObject().set("cnpj", cnpj);
    json::Array lista;
    for (int i = 0; i < itens; ++i) {
        json::Object item = json::parseObject(R"({
          "cfop": "5102", "ncm": "19053100", "quantidade": 1, "medida_descricao": "UN",
          "tributavel_unidade": "UN", "show_desconto": false, "valor_unitario": 10.0, "valor_final": 10.0,
          "tdesconto": 0, "gtin": "7891000100103", "tributavel_gtin": "7891000100103", "vl_ibpt": 1.87,
          "origem_mercadoria": "0", "csosn": "102", "cst_icms": "00", "aliq_icms": 0, "bc_icms": 0,
          "vl_icms": 0, "cst_pis": "49", "cst_cofins": "49"})");
        item.set("produto_id", 1000 + i);
        item.set("descricao", "PRODUTO GERADO " + std::to_string(i + 1));
        lista.add(std::move(item));
    }
    v.set("itens", std::move(lista));
    v.set("total_nota", 10.0 * itens);
    v.set("total_ibpt", 1.87 * itens);
    json::Array pagamento;
    json::Object dinheiro;
    dinheiro.set("tipo_liquidacao", "efetivo");
    dinheiro.set("valor", 10.0 * itens);
    pagamento.add(std::move(dinheiro));
    v.set("pagamento", std::move(pagamento));
    return v;
}

// The minimal program: a key loaded once, a schema compiled once, and for each note a parse, the
// enveloped signature of infNFe, the schema validation of the signed tree and the text written.
class Referencia {
  public:
    Referencia(const f::Certificate& cert, const std::filesystem::path& schema) {
        f::initXmlSecurity();
        const std::string& keyPem = cert.privateKeyPem();
        key_ = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(keyPem.data()),
                                            static_cast<xmlSecSize>(keyPem.size()), xmlSecKeyDataFormatPem,
                                            nullptr, nullptr, nullptr);
        const std::string& certPem = cert.certificatePem();
        if (!key_ || xmlSecCryptoAppKeyCertLoadMemory(
                         key_, reinterpret_cast<const xmlSecByte*>(certPem.data()),
                         static_cast<xmlSecSize>(certPem.size()), xmlSecKeyDataFormatPem) < 0)
            throw std::runtime_error("reference: key");
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema.string().c_str());
        schema_ = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        if (!schema_) throw std::runtime_error("reference: schema");
    }
    ~Referencia() {
        xmlSchemaFree(schema_);
        xmlSecKeyDestroy(key_);
    }
    Referencia(const Referencia&) = delete;
    Referencia& operator=(const Referencia&) = delete;

    std::string assinarEValidar(const std::string& xml) const {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nota.xml", "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) throw std::runtime_error("reference: parse");
        xmlNodePtr nfe = xmlDocGetRootElement(doc);
        xmlNodePtr inf = nfe->children;
        while (inf && (inf->type != XML_ELEMENT_NODE || !xmlStrEqual(inf->name, BAD_CAST "infNFe")))
            inf = inf->next;
        xmlAttrPtr id = xmlHasProp(inf, BAD_CAST "Id");
        xmlChar* idValue = xmlNodeListGetString(doc, id->children, 1);
        xmlAddID(nullptr, doc, idValue, id);
        const std::string uri = "#" + std::string(reinterpret_cast<const char*>(idValue));
        xmlFree(idValue);

        xmlNodePtr signature =
            xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
        xmlAddChild(nfe, signature);
        xmlNodePtr reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id, nullptr,
                                                               BAD_CAST uri.c_str(), nullptr);
        xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId);
        xmlSecTmplReferenceAddTransform(reference, xmlSecTransformInclC14NId);
        xmlSecTmplX509DataAddCertificate(
            xmlSecTmplKeyInfoAddX509Data(xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr)));
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
        ctx->signKey = key_;
        const int signed_ = xmlSecDSigCtxSign(ctx, signature);
        ctx->signKey = nullptr;  // the key stays loaded for the next note
        xmlSecDSigCtxDestroy(ctx);
        if (signed_ < 0) throw std::runtime_error("reference: sign");

        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema_);
        const int rc = xmlSchemaValidateDoc(valid, doc);
        xmlSchemaFreeValidCtxt(valid);
        if (rc != 0) throw std::runtime_error("reference: the note is outside the schema");

        xmlBufferPtr buffer = xmlBufferCreate();
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
        xmlSaveDoc(save, doc);
        xmlSaveClose(save);
        std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                        static_cast<std::size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        xmlFreeDoc(doc);
        return out;
    }

  private:
    xmlSecKeyPtr key_ = nullptr;
    xmlSchemaPtr schema_ = nullptr;
};

std::string semAssinatura(std::string xml) {
    const auto a = xml.find("<Signature");
    const auto b = xml.find("</Signature>");
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("note without signature");
    xml.erase(a, b + 12 - a);
    return xml;
}

struct Faixa {
    double min = 0, median = 0, max = 0;
};
Faixa faixa(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2], t.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int notas = argc > 2 ? std::atoi(argv[2]) : 100;
    if (runs < 3 || notas <= 0) {
        std::fprintf(stderr, "uso: fiscal_note_bench [runs >= 3] [notas] [itens...]\n");
        return 2;
    }
    pdv::test::TempFolder pasta("pdv-bench");
    const pdv::test::FiscalCertificates certs = pdv::test::makeFiscalCertificates(pasta.path());
    const auto c0 = Clock::now();
    const f::Certificate cert = f::Certificate::loadPkcs12(certs.pfx, certs.password);
    const auto c1 = Clock::now();
    f::Certificate::loadPkcs12(certs.pfx, certs.password);
    const auto c2 = Clock::now();
    // Every emission opens the certificate file: the first time the file's key derivation and
    // parse, afterwards the certificate kept for the same bytes and password.
    std::printf("certificate file opened: first %.3f ms, again %.3f ms\n", ms(c0, c1), ms(c1, c2));
    pdv::test::TempHome home;
    std::filesystem::create_directories(home / "schemas" / "NFe");
    std::filesystem::copy(::pdv::test::caminho::schemas, home / "schemas" / "NFe",
                          std::filesystem::copy_options::recursive);

    pdv::printing::ConfiguracaoNFCe config;
    config.tpAmb = 2;
    config.idCSC = "000001";
    config.csc = "0123456789ABCDEF0123456789ABCDEF";
    config.fuso = "-03:00";
    config.certificado = &cert;
    const Referencia referencia(cert, home / "schemas" / "NFe" / f::kNoteSchema);

    std::vector<int> tamanhos;
    for (int i = 3; i < argc; ++i)
        tamanhos.push_back(std::atoi(argv[i]));
    if (tamanhos.empty()) tamanhos = {1, 10, 100};
    for (const int itens : tamanhos) {
        if (itens <= 0) {
            std::fprintf(stderr, "uso: fiscal_note_bench [runs >= 3] [notas] [itens...]\n");
            return 2;
        }
        const json::Object documento = venda(certs.cnpj, itens);
        // The finished note both sides work on, checked once: ours valid and signed, and the
        // reference's output valid and verified too.
        json::Object copia = documento;
        const std::string nossa = pdv::printing::PreencherNFCe(copia, config).xml;
        const std::string finalizada = semAssinatura(nossa);
        const std::string daReferencia = referencia.assinarEValidar(finalizada);
        for (const std::string* xml : {&nossa, &daReferencia}) {
            const f::ValidationResult v = f::validate(*xml, f::kNoteSchema);
            const f::SignatureCheck s = f::verifyNote(*xml);
            if (!v.ok || !s.ok) {
                std::fprintf(stderr, "%d items: a note does not hold: %s %s\n", itens,
                             v.messages.empty() ? "" : v.messages.front().c_str(), s.error.c_str());
                return 1;
            }
        }

        const int n = std::max(1, itens >= 100 ? notas / 5 : notas);
        std::vector<double> nossos, referencias, razoes;
        std::size_t tamanho = 0;
        for (int run = 0; run < runs; ++run) {
            std::vector<json::Object> documentos(static_cast<std::size_t>(n), documento);
            // Note by note, in turn, so both sides meet the same state of the heap and caches.
            double nosso = 0, daReferencia = 0;
            for (json::Object& d : documentos) {
                const auto t0 = Clock::now();
                tamanho += pdv::printing::PreencherNFCe(d, config).xml.size();
                const auto t1 = Clock::now();
                tamanho += referencia.assinarEValidar(finalizada).size();
                const auto t2 = Clock::now();
                nosso += ms(t0, t1);
                daReferencia += ms(t1, t2);
            }
            nossos.push_back(nosso / n);
            referencias.push_back(daReferencia / n);
            razoes.push_back(nossos.back() / referencias.back());
        }
        const Faixa a = faixa(nossos), b = faixa(referencias), r = faixa(razoes);
        const double razao = a.median / b.median;
        std::printf("\nNFC-e of %d item%s (%d runs of %d notes, %zu bytes written)\n", itens,
                    itens == 1 ? "" : "s", runs, n, tamanho);
        std::printf("  PreencherNFCe            min %7.3f  median %7.3f  max %7.3f ms/note\n", a.min,
                    a.median, a.max);
        std::printf("  libxml2 + xmlsec1        min %7.3f  median %7.3f  max %7.3f ms/note\n", b.min,
                    b.median, b.max);
        std::printf("  run ratios               min %7.2fx median %7.2fx max %7.2fx\n", r.min, r.median,
                    r.max);
        char label[32];
        std::snprintf(label, sizeof label, "fiscal note %d item%s", itens, itens == 1 ? "" : "s");
        std::printf("%-22s %.2fx  (median %.3f against %.3f ms/note, +%.3f ms)  goal: within %.1fx: %s\n",
                    label, razao, a.median, b.median, a.median - b.median, kGoal,
                    razao <= kGoal ? "met" : "NOT met");
    }
    return 0;
}
