#include "platform/format/shop_clock.h"

#include <mutex>
#include <utility>

#include "platform/format/format.h"

namespace pdv::platform::format {

namespace {

struct OffsetState {
    std::mutex mutex;
    std::function<std::optional<ShopOffset>()> reader;
    std::optional<ShopOffset> kept;
    // Counts the readers set and the offsets forgotten, so an answer read meanwhile is not kept.
    uint64_t generation = 0;
};

OffsetState& offsetState() {
    static OffsetState state;
    return state;
}

ShopOffset defaultOffset() {
    return ShopOffset{std::string(kDefaultShopOffset), -3 * 3600};
}

// Set while this thread runs the reader: a clock read from inside it (a log line written by the
// database layer) takes the default offset instead of asking the reader again.
thread_local bool readingOffset = false;

}  // namespace

QDateTime instant() {
    if (const auto relogio = seams::clock.get()) return relogio().toUTC();
    return QDateTime::currentDateTimeUtc();
}

int64_t instantMsecs() {
    return instant().toMSecsSinceEpoch();
}

void setShopOffsetReader(std::function<std::optional<ShopOffset>()> reader) {
    OffsetState& s = offsetState();
    std::lock_guard lock(s.mutex);
    s.reader = std::move(reader);
    s.kept.reset();
    ++s.generation;
}

void forgetShopOffset() {
    OffsetState& s = offsetState();
    std::lock_guard lock(s.mutex);
    s.kept.reset();
    ++s.generation;
}

ShopOffset shopOffset() {
    if (readingOffset) return defaultOffset();
    OffsetState& s = offsetState();
    std::function<std::optional<ShopOffset>()> reader;
    uint64_t generation = 0;
    {
        std::lock_guard lock(s.mutex);
        if (s.kept) return *s.kept;
        reader = s.reader;
        generation = s.generation;
    }
    if (!reader) return defaultOffset();
    std::optional<ShopOffset> lido;
    readingOffset = true;
    try {
        lido = reader();
    } catch (...) {
        lido.reset();
    }
    readingOffset = false;
    if (!lido) return defaultOffset();
    std::lock_guard lock(s.mutex);
    // An answer read while the reader was replaced or the offset forgotten is used once, not kept.
    if (s.generation == generation && !s.kept) s.kept = *lido;
    return *lido;
}

QDateTime atShopOffset(const QDateTime& moment) {
    return moment.toOffsetFromUtc(shopOffset().seconds);
}

QDateTime atBackOffice(const QDateTime& moment) {
    return moment.toOffsetFromUtc(kBackOfficeOffsetSeconds);
}

QDateTime readShopMoment(std::string_view iso) {
    const std::optional<QDateTime> moment = parseIso8601(iso);
    if (!moment) return {};
    // parseIso8601 reads a bare "yyyy-mm-dd" as its midnight in UTC: its date is the one written.
    constexpr std::size_t kDateOnly = 10;
    if (iso.size() == kDateOnly)
        return QDateTime(moment->date(), QTime(0, 0), Qt::OffsetFromUTC, shopOffset().seconds);
    return atShopOffset(*moment);
}

QDateTime readShopWallTime(const QString& text, const QString& format) {
    const qsizetype formatBlank = format.indexOf(u' ');
    const qsizetype textBlank = text.indexOf(u' ');
    if (formatBlank < 0 || textBlank < 0) return {};
    const QDate date = QDate::fromString(text.left(textBlank), format.left(formatBlank));
    const QTime time = QTime::fromString(text.mid(textBlank + 1), format.mid(formatBlank + 1));
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, shopOffset().seconds);
}

QDateTime shopNow() {
    return atShopOffset(instant());
}

QDate shopToday() {
    return shopNow().date();
}

}  // namespace pdv::platform::format
