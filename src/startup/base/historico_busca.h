// The search windows' memory of their last filter texts, one member per window name. Created
// empty by the login window; lives for the whole process; used on the main thread only.
#pragma once

#include "platform/json/json.h"

namespace pdv::startup {

platform::json::Object& HistoricoBusca();
void resetSearchHistory();

}  // namespace pdv::startup
