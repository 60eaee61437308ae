#include "platform/http/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pdv::platform::http {

bool isGzip(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

std::optional<std::string> gunzip(std::string_view data) {
    if (!isGzip(data)) return std::nullopt;

    z_stream zs{};
    // 16 + MAX_WBITS: gzip wrapper only, header and CRC checked by zlib.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;

    std::string out;
    char buffer[64 * 1024];
    auto next = reinterpret_cast<const Bytef*>(data.data());
    std::size_t left = data.size();
    bool ok = false;
    for (;;) {
        // avail_in is 32 bits: feed very large inputs in slices.
        if (zs.avail_in == 0 && left > 0) {
            auto slice = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
            zs.next_in = const_cast<Bytef*>(next);
            zs.avail_in = slice;
            next += slice;
            left -= slice;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
        if (rc == Z_STREAM_END) {
            std::size_t rest = zs.avail_in + left;
            if (rest == 0) {
                ok = true;
                break;
            }
            // Another member must follow; anything else is not a gzip stream. The input is one
            // contiguous block, so the rest can be looked at across slice borders.
            std::string_view tail(reinterpret_cast<const char*>(zs.next_in), rest);
            if (!isGzip(tail) || inflateReset(&zs) != Z_OK) break;
            continue;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left > 0) continue;
        break;  // truncated, Z_DATA_ERROR, Z_MEM_ERROR, Z_NEED_DICT, ...
    }
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace pdv::platform::http
