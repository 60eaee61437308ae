#include "platform/fiscal/uf.h"

#include <algorithm>
#include <map>

namespace pdv::platform::fiscal {

namespace {

const std::map<int, std::string>& codes() {
    static const std::map<int, std::string> table = {
        {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"},
        {21, "MA"}, {22, "PI"}, {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"},
        {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"}, {33, "RJ"}, {35, "SP"}, {41, "PR"},
        {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"}};
    return table;
}

}  // namespace

std::string ufOfCode(int cUF) {
    const auto found = codes().find(cUF);
    return found == codes().end() ? std::string() : found->second;
}

int codeOfUf(std::string_view uf) {
    for (const auto& [code, sigla] : codes())
        if (sigla.size() == uf.size() &&
            std::equal(sigla.begin(), sigla.end(), uf.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return code;
    return 0;
}

}  // namespace pdv::platform::fiscal
