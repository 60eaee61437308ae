#include "sale/item_add.h"

namespace pdv::sale {}  // namespace pdv::sale
