// Controls made in code carry the system's control names as their object names: tests and the
// program find them by those names.
#pragma once

#include <utility>

namespace pdv::platform::ui {

// A new control of that kind, made with the given arguments (text, parent, ...), named.
template <class Control, class... Args>
Control* named(const char* name, Args&&... args) {
    auto* c = new Control(std::forward<Args>(args)...);
    c->setObjectName(name);
    return c;
}

}  // namespace pdv::platform::ui
