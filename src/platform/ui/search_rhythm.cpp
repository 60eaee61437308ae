/*
 * changed stores the filters' length and starts the timer when it is off. Each tick compares that
 * length with the one the previous tick saw, and only an unchanged length stops the timer and runs
 * the search.
 */
#include "platform/ui/search_rhythm.h"

#include <utility>

#include "platform/ui/qt_dialogs.h"

namespace pdv::platform::ui {

SearchRhythm::SearchRhythm(QObject* parent, int intervalMs, std::function<void()> search)
    : QObject(parent), timer_(new QTimer(this)), search_(std::move(search)) {
    timer_->setInterval(intervalMs);
    // Ticks from the timer run under guard, so an exception thrown by search is shown instead of
    // escaping the event loop.
    connect(timer_, &QTimer::timeout, this, [this] { guard([this] { tick(); }); });
}

void SearchRhythm::changed(int64_t length) {
    length_ = length;
    run();
}

void SearchRhythm::run() {
    // A running timer keeps its rhythm: its ticks compare the lengths.
    if (!timer_->isActive()) timer_->start();
}

void SearchRhythm::tick() {
    ++ticks_;
    const bool settled = length_ == lastTickLength_;
    lastTickLength_ = length_;
    if (!settled) return;
    timer_->stop();
    search_();
}

}  // namespace pdv::platform::ui
