#include "sale/club.h"

namespace pdv::sale {}  // namespace pdv::sale
