#include "sale/item_taxes.h"

namespace pdv::sale {}  // namespace pdv::sale
