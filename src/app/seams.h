// The one place that fills the seams of the lower libraries with the windows and routines of the
// higher ones, when the program starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace pdv::app {

// Fills every seam the program has a filler for, and registers the main window's
// synchronisation threads. Called once, before the first window opens.
void fillSeams();

// The page layouts of sale documents by the name the session picks (the documentLayouts seam):
// "matricial" the dot-matrix layout; "espelhado" and "krano" the mirrored A4 layouts. Raises with a
// message for a layout it does not have.
void ImprimirLayoutDocumento(const std::string& layout, platform::json::Object& documento, bool direto);

// A seam the program leaves empty on purpose, and why.
struct SeamLeftEmpty {
    std::string_view name;
    std::string_view reason;
};
const std::vector<SeamLeftEmpty>& seamsLeftEmpty();

// The names of the seams that are neither filled nor listed as left empty: empty after
// fillSeams() unless a seam was added without deciding who fills it.
std::vector<std::string_view> seamsUnaccountedFor();

}  // namespace pdv::app
