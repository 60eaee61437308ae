// A date field as the windows show one: day/month/year, with the calendar a click away.
#pragma once

#include <QDateEdit>

#include "platform/ui/named.h"

namespace pdv::platform::ui {

inline QDateEdit* namedDateEdit(const char* name, QWidget* parent) {
    auto* d = named<QDateEdit>(name, parent);
    d->setDisplayFormat("dd/MM/yyyy");
    d->setCalendarPopup(true);
    return d;
}

}  // namespace pdv::platform::ui
