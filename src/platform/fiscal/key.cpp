#include "platform/fiscal/key.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace pdv::platform::fiscal {

namespace {

std::string digitsOnly(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::string padded(long long value, int width, const char* what) {
    if (value < 0) throw std::invalid_argument(std::string("chave de acesso: ") + what + " negativo");
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) > width)
        throw std::invalid_argument(std::string("chave de acesso: ") + what + " longo demais");
    return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

bool refusedCNF(int cnf) {
    char text[9];
    std::snprintf(text, sizeof text, "%08d", cnf);
    bool same = true;
    bool ascending = true;
    for (int i = 1; i < 8; ++i) {
        same = same && text[i] == text[0];
        ascending = ascending && text[i] == '0' + (text[i - 1] - '0' + 1) % 10;
    }
    return same || ascending;
}

}  // namespace

int keyCheckDigit(std::string_view digits43) {
    if (digits43.size() != 43 || digitsOnly(digits43).size() != 43)
        throw std::invalid_argument("chave de acesso: são esperados 43 dígitos");
    int sum = 0;
    int weight = 2;
    for (auto it = digits43.rbegin(); it != digits43.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int remainder = sum % 11;
    return remainder < 2 ? 0 : 11 - remainder;
}

std::string accessKey(const InfNFe& infNFe) {
    const Ide& ide = infNFe.ide;
    const std::string date = ide.dhEmi;
    if (date.size() < 7 || date[4] != '-')
        throw std::invalid_argument("chave de acesso: data de emissão inválida");
    const std::string aamm = digitsOnly(date.substr(2, 2)) + digitsOnly(date.substr(5, 2));
    if (aamm.size() != 4) throw std::invalid_argument("chave de acesso: data de emissão inválida");
    std::string issuer = digitsOnly(infNFe.emit.CNPJ);
    if (issuer.empty()) issuer = digitsOnly(infNFe.emit.CPF);
    if (issuer.empty() || issuer.size() > 14)
        throw std::invalid_argument("chave de acesso: CNPJ/CPF do emitente inválido");
    issuer.insert(0, 14 - issuer.size(), '0');
    std::string key = padded(ide.cUF, 2, "cUF") + aamm + issuer + padded(ide.mod, 2, "mod") +
                      padded(ide.serie, 3, "serie") + padded(ide.nNF, 9, "nNF") +
                      padded(ide.tpEmis, 1, "tpEmis") + padded(ide.cNF, 8, "cNF");
    return key + std::to_string(keyCheckDigit(key));
}

std::string fillKey(InfNFe& infNFe) {
    const std::string key = accessKey(infNFe);
    infNFe.ide.cDV = key.back() - '0';
    infNFe.Id = "NFe" + key;
    return key;
}

int drawCNF(int nNF, const std::function<std::uint32_t()>& source) {
    std::random_device device;
    const int taken = nNF % 100000000;
    for (;;) {
        const std::uint32_t raw = source ? source() : device();
        if (raw >= 4200000000u) continue;  // keeps the 10^8 values equally likely
        const int cnf = static_cast<int>(raw % 100000000u);
        if (cnf != taken && !refusedCNF(cnf)) return cnf;
    }
}

}  // namespace pdv::platform::fiscal
