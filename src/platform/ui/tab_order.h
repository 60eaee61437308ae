// The order Tab walks a window's controls in.
//
// Tab (and Enter from a field, enter_key.h) goes to the next control of the window's focus chain
// that takes the focus by Tab and can be seen; the chain starts in the order the controls were
// made and wraps from the last to the first. A window whose controls are made in another order
// than it shows them lists its stops here, in the order it shows them. This is the one place that
// chains controls for Tab: a window never calls QWidget::setTabOrder itself (a source check holds
// the program to it).
#pragma once

#include <initializer_list>
#include <span>

class QWidget;

namespace pdv::platform::ui {

// Makes Tab go from each stop to the next one, and Shift+Tab back. The other controls keep their
// places after the last stop: one that takes the focus by Tab and shows beside the stops has its
// turn between the last stop and the first, so every such control is listed, or taken out of Tab
// (its focus policy), for Tab to wrap from the last stop to the first.
void ordemTab(std::span<QWidget* const> paradas);
inline void ordemTab(std::initializer_list<QWidget*> paradas) {
    ordemTab(std::span<QWidget* const>(paradas.begin(), paradas.size()));
}

}  // namespace pdv::platform::ui
