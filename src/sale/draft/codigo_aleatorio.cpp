/*
 * Draws decimal digits one random byte at a time from OpenSSL and draws again for each rejected
 * byte, so a code of n digits may use more than n bytes.
 */
#include "sale/draft/codigo_aleatorio.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace pdv::sale {

std::string DigitosAleatorios(std::size_t n) {
    std::string codigo;
    codigo.reserve(n);
    while (codigo.size() < n) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1) throw std::runtime_error("gerador aleatório indisponível");
        if (b >= 250) continue;  // 250 = 25 x 10: every digit equally likely
        codigo += static_cast<char>('0' + b % 10);
    }
    return codigo;
}

}  // namespace pdv::sale
