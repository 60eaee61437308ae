#include "platform/fiscal/qrcode_nfce.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <utility>

#include "platform/fiscal/note_document.h"
#include "platform/fiscal/xml_tree.h"
#include "platform/text/ascii.h"

namespace pdv::platform::fiscal {

// The contents of data/fiscal/nfce_urls.tsv, built in by CMake (nfce_urls_data.cpp).
extern const char* const kNfceUrlsTable;

namespace {

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string sha1UpperHex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr))
        throw QrCodeError("Falha ao calcular o hash do QR Code");
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string hexOfCharacters(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
    return out;
}

// "000001" -> "1"; "0" and "000000" -> "0".
std::string idWithoutLeadingZeros(const std::string& idCSC) {
    std::string id(text::trimBlanks(idCSC));
    if (!allDigits(id) || id.size() > 6)
        throw QrCodeError("Identificador do CSC inválido: informe o número do token NFC-e");
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    return id;
}

}  // namespace

std::string nfceQrCodeParameter(const QrCodeData& data) {
    if (data.chave.size() != 44 || !allDigits(data.chave))
        throw QrCodeError("Chave de acesso inválida para o QR Code");
    if (data.tpAmb != 1 && data.tpAmb != 2) throw QrCodeError("Ambiente inválido para o QR Code");
    if (data.csc.empty()) throw QrCodeError("token NFC não informado (Checar parametros Empresa e Fiscal)");
    std::string id = idWithoutLeadingZeros(data.idCSC);
    std::string head = data.chave + "|2|" + std::to_string(data.tpAmb);
    std::string fields;
    if (data.tpEmis != 9) {
        fields = head + "|" + id;
    } else {
        // dhEmi is "AAAA-MM-DDThh:mm:ssTZD": the day is its 9th and 10th characters.
        std::string day = data.dhEmi.size() >= 10 ? data.dhEmi.substr(8, 2) : std::string();
        if (!allDigits(day) || day == "00") throw QrCodeError("Data de emissão inválida para o QR Code");
        if (data.vNF.empty()) throw QrCodeError("Valor total inválido para o QR Code");
        if (data.digestValue.empty())
            throw QrCodeError("A NFC-e em contingência precisa estar assinada para o QR Code");
        fields = head + "|" + day + "|" + data.vNF + "|" + hexOfCharacters(data.digestValue) + "|" + id;
    }
    return fields + "|" + sha1UpperHex(fields + data.csc);
}

std::string nfceQrCode(const std::string& url, const QrCodeData& data) {
    return url + "?p=" + nfceQrCodeParameter(data);
}

namespace {

using Table = std::map<std::pair<std::string, int>, NfceAddresses>;

const Table& table() {
    static const Table parsed = [] {
        Table t;
        std::istringstream in(kNfceUrlsTable);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string uf, amb, qr, chave;
            std::getline(fields, uf, '\t');
            std::getline(fields, amb, '\t');
            std::getline(fields, qr, '\t');
            std::getline(fields, chave, '\t');
            if (uf.size() == 2 && (amb == "1" || amb == "2") && !qr.empty() && !chave.empty())
                t[{uf, amb[0] - '0'}] = {qr, chave};
        }
        return t;
    }();
    return parsed;
}

}  // namespace

NfceAddresses nfceAddresses(const std::string& uf, int tpAmb) {
    std::string key = uf;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = table().find({key, tpAmb});
    if (found == table().end())
        throw QrCodeError("Endereço de consulta da NFC-e não cadastrado para a UF " + uf + " e o ambiente " +
                          std::to_string(tpAmb));
    return found->second;
}

InfNFeSupl nfceSupplement(const std::string& uf, const QrCodeData& data) {
    NfceAddresses addresses = nfceAddresses(uf, data.tpAmb);
    return {nfceQrCode(addresses.qrCode, data), addresses.urlChave};
}

std::string withNfceSupplement(const std::string& xmlText, const InfNFeSupl& supl) {
    NoteDocument doc(xmlText);
    doc.addNfceSupplement(supl);
    return doc.text();
}

void NoteDocument::addNfceSupplement(const InfNFeSupl& supl) {
    using namespace xml;
    xmlNode* nfe = findNfe(xmlDocGetRootElement(doc_));
    xmlNode* infNFe = child(nfe, "infNFe", kNfeNs);
    if (!infNFe) throw XmlError("XML sem o grupo infNFe");
    if (xmlNode* old = child(nfe, "infNFeSupl", kNfeNs)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* group = xmlNewDocNode(doc_, infNFe->ns, BAD_CAST "infNFeSupl", nullptr);
    xmlNewTextChild(group, infNFe->ns, BAD_CAST "qrCode", BAD_CAST supl.qrCode.c_str());
    xmlNewTextChild(group, infNFe->ns, BAD_CAST "urlChave", BAD_CAST supl.urlChave.c_str());
    xmlAddNextSibling(infNFe, group);
}

}  // namespace pdv::platform::fiscal
