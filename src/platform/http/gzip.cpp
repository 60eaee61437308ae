/*
 * Decodes gzip data in two ways: a whole buffer in memory under a size cap, or a file streamed in
 * 256 KiB chunks into a temporary sibling that is renamed over the target only when every member
 * decoded. Both paths start zlib with 16 + MAX_WBITS, so only the gzip wrapper is accepted. Both
 * take several concatenated members by resetting the inflater at each stream end. Both return
 * nothing or false rather than partial output when anything fails.
 */
#include "platform/http/gzip.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace pdv::platform::http {

// Only the two magic bytes are looked at; the rest of the header is left to zlib.
bool isGzip(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

std::optional<std::string> gunzip(std::string_view data, std::size_t limit, bool* tooLarge) {
    // Cleared first, so the flag stays false on every return that is not the size cap, including
    // input that is not gzip.
    if (tooLarge) *tooLarge = false;
    if (!isGzip(data)) return std::nullopt;

    z_stream zs{};
    // 16 + MAX_WBITS: gzip wrapper only, header and CRC checked by zlib.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;

    std::string out;
    // Output arrives 64 KiB at a time in this stack buffer and is appended only after the limit
    // check, so out never grows past limit.
    char buffer[64 * 1024];
    auto next = reinterpret_cast<const Bytef*>(data.data());
    std::size_t left = data.size();
    bool ok = false;
    for (;;) {
        // avail_in is 32 bits: feed very large inputs in slices.
        if (zs.avail_in == 0 && left > 0) {
            // Example: for a 5 GiB input the first slice is UINT_MAX bytes, and the remainder is
            // handed over once zlib has consumed that slice.
            auto slice = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
            zs.next_in = const_cast<Bytef*>(next);
            zs.avail_in = slice;
            next += slice;
            left -= slice;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - zs.avail_out;
        // Written as limit minus out.size() because out never exceeds limit, so nothing wraps,
        // whereas out.size() + produced could overflow. Example: with limit 100 and 90 bytes kept,
        // a chunk of 11 stops decoding.
        if (produced > limit - out.size()) {
            if (tooLarge) *tooLarge = true;
            break;
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            // Bytes zlib has not read from the current slice plus the slices not handed over yet;
            // zero means the stream ended exactly at the input's end.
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
        // Z_BUF_ERROR here only means the current slice ran dry while more input waits; the next
        // turn feeds the following slice.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left > 0) continue;
        break;  // truncated, Z_DATA_ERROR, Z_MEM_ERROR, Z_NEED_DICT, ...
    }
    // Reached on every loop exit, including the size cap, so zlib's state is freed on each path.
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    return out;
}

namespace {

// Loops because write may accept fewer bytes than asked, and retries after EINTR; other failures
// return false with errno left for the caller's message.
bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Owns the z_stream so inflateEnd runs on every return of gunzipFile. ready stays false when zlib
// could not start, and then nothing is ended.
struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&zs, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

}  // namespace

bool gunzipFile(const std::filesystem::path& source, const std::filesystem::path& target,
                std::string& error) {
    namespace fs = std::filesystem;
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot open " + source.string();
        return false;
    }
    Inflater inf;
    if (!inf.ready) {
        error = "cannot start the gzip decoder";
        return false;
    }
    fs::path temp = target;
    temp += ".part";
    // O_TRUNC clears a .part left by an earlier failed run. The temporary file sits beside target,
    // so the final rename stays inside one directory.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> input(256 * 1024), output(256 * 1024);
    bool ok = false, started = false, atMemberStart = true;
    // The reason used by every loop exit that sets none of its own; it is cleared only when the
    // whole job succeeds.
    error = "not a whole gzip stream";
    z_stream& zs = inf.zs;
    for (;;) {
        if (zs.avail_in == 0) {
            in.read(input.data(), static_cast<std::streamsize>(input.size()));
            std::streamsize got = in.gcount();
            if (got <= 0) {
                // End of the file: fine only right after a member ended.
                ok = started && atMemberStart;
                break;
            }
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = static_cast<uInt>(got);
        }
        if (atMemberStart) {
            // A member must begin with the magic bytes (the first byte may end a read).
            if (zs.avail_in >= 1 && static_cast<unsigned char>(*zs.next_in) != 0x1f) break;
            atMemberStart = false;
            started = true;
        }
        zs.next_out = reinterpret_cast<Bytef*>(output.data());
        zs.avail_out = static_cast<uInt>(output.size());
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = output.size() - zs.avail_out;
        if (produced && !writeAll(fd, output.data(), produced)) {
            error = std::string("cannot write ") + temp.string() + ": " + std::strerror(errno);
            break;
        }
        if (rc == Z_STREAM_END) {
            if (inflateReset(&zs) != Z_OK) break;
            atMemberStart = true;
            continue;
        }
        // Z_BUF_ERROR with no input left means zlib wants more bytes, which the next turn reads
        // from the file.
        if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_in == 0)) continue;
        break;
    }
    // The data is flushed to disk before the rename makes target point at it.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = std::string("cannot write ") + temp.string() + ": " + std::strerror(errno);
    }
    // close runs on every path to free the descriptor, but its failure counts only when nothing
    // failed before, so the first reason is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::string("cannot write ") + temp.string() + ": " + std::strerror(errno);
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            error = "cannot replace " + target.string() + ": " + ec.message();
        }
    }
    // On any failure the partial output is removed and target stays untouched; ec takes a removal
    // error without throwing.
    if (!ok) fs::remove(temp, ec);
    if (ok) error.clear();
    return ok;
}

}  // namespace pdv::platform::http
