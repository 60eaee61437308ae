#include "sale/price_rules.h"

namespace pdv::sale {}  // namespace pdv::sale
