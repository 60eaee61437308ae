// The shop's date today, kept between reads, for the rules that compare dates many times a minute
// (the campaigns of every item added).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace pdv::sale {

// Reading the shop's time asks for the company's offset and builds a date, which costs more than
// the rest of a campaign's check. The date is kept and read again once the instant leaves the span
// from its read to the end of that shop day or a minute later, whichever comes first: the shop's
// midnight is seen at once, a change of the company's offset or of the clock within a minute.
class DiaLocal {
  public:
    // utc: the instant now (milliseconds since the epoch); local: reads the shop's date and time.
    QDate hoje(int64_t utc, const std::function<QDateTime()>& local) {
        if (dia_.isValid() && utc >= desde_ && utc < ate_) return dia_;
        const QDateTime agora = local();
        dia_ = agora.date();
        desde_ = utc;
        // What is left of the local day, read after utc: the span ends at midnight or a little before.
        constexpr int64_t kDia = 24 * 60 * 60 * 1000;
        constexpr int64_t kMinuto = 60 * 1000;
        ate_ = utc + std::min<int64_t>(kDia - agora.time().msecsSinceStartOfDay(), kMinuto);
        return dia_;
    }

  private:
    QDate dia_;
    int64_t desde_ = 0;
    int64_t ate_ = 0;
};

}  // namespace pdv::sale
