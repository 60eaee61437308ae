#include "platform/seam/seam.h"

#include <algorithm>
#include <string>

#include "platform/dialogs/dialogs.h"

namespace pdv::platform::seam {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const SeamBase*> seams;
};

// Built on first use, so it exists before the first seam registers and outlives every seam
// created after it.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

SeamBase::SeamBase(std::string_view name) : name_(name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.seams.push_back(this);
}

SeamBase::~SeamBase() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.seams.erase(std::remove(r.seams.begin(), r.seams.end(), this), r.seams.end());
}

std::vector<const SeamBase*> allSeams() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.seams;
}

void reportEmpty(std::string_view oque) {
    dialogs::information(std::string(oque) + " não disponível nesta versão");
}

}  // namespace pdv::platform::seam
