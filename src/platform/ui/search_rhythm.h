// The rhythm of a window that searches by itself while the operator types (the list windows, the
// product search). A timer ticks at its interval; each tick compares the filters' length at their
// last change with the length the tick before saw: the same, the timer stops and the search runs;
// not, the tick keeps the length and waits for the next one. A change while the timer runs keeps
// its rhythm (the timer is never restarted, so a key typed within every interval cannot hold the
// search off until the typing stops): the search runs one or two ticks after the last change. A
// change while the timer is off starts it.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace pdv::platform::ui {

class SearchRhythm : public QObject {
  public:
    // search runs on the tick that finds the length settled; the timer's own ticks run under the
    // window guard, a tick called directly lets what search throws through.
    SearchRhythm(QObject* parent, int intervalMs, std::function<void()> search);

    QTimer* timer() const { return timer_; }

    // A filter changed; length: the filters' length now. Starts the timer when it is off.
    void changed(int64_t length);
    // Starts the timer when it is off.
    void run();
    // The next tick searches with the filters as they are: their length counts as seen.
    void settle() { lastTickLength_ = length_; }
    // One tick.
    void tick();

    int64_t length() const { return length_; }
    int64_t lastTickLength() const { return lastTickLength_; }
    // How many ticks came.
    int ticks() const { return ticks_; }

  private:
    QTimer* timer_;
    std::function<void()> search_;
    int64_t length_ = 0;
    int64_t lastTickLength_ = 0;
    int ticks_ = 0;
};

}  // namespace pdv::platform::ui
