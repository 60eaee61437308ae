// Codes that stand for money (gift vouchers, credit vouchers, raffle coupons) are drawn from the
// cryptographic random source.
#pragma once

#include <cstddef>
#include <string>

namespace pdv::sale {

// n decimal digits, each equally likely, from OpenSSL's RAND_bytes. A failing random source
// raises std::runtime_error.
std::string DigitosAleatorios(std::size_t n);

}  // namespace pdv::sale
