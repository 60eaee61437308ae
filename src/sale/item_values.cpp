#include "sale/item_values.h"

namespace pdv::sale {}  // namespace pdv::sale
