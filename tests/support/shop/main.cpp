// pdv_sampleshop: writes the sample shop's first-import script, grown with N generated products,
// for benchmarks and for trying a large import by hand.
//
//   pdv_sampleshop [--data DIR] --products N [--seed S] [--token T] --out FILE [--gzip]
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "support/caminhos.h"
#include "support/shop/sample_shop.h"

namespace {

// An output stream buffer over zlib's gzip file writer.
class GzipBuffer : public std::streambuf {
  public:
    explicit GzipBuffer(const std::string& path) : file_(gzopen(path.c_str(), "wb6")), buffer_(1 << 16) {
        if (!file_) throw std::runtime_error("cannot open " + path);
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    ~GzipBuffer() override {
        if (file_) gzclose(file_);
    }
    GzipBuffer(const GzipBuffer&) = delete;
    GzipBuffer& operator=(const GzipBuffer&) = delete;

    // Writes what is left and closes the file; false when zlib reported a failure.
    bool close() {
        const bool ok = sync() == 0;
        const bool closed = gzclose(file_) == Z_OK;
        file_ = nullptr;
        return ok && closed;
    }

  protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // Hands the buffered bytes to zlib; no gzip flush, so the compression is not disturbed.
    int sync() override {
        const auto size = static_cast<unsigned>(pptr() - pbase());
        if (size > 0 && gzwrite(file_, pbase(), size) != static_cast<int>(size)) return -1;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return 0;
    }

  private:
    gzFile file_;
    std::vector<char> buffer_;
};

int usage() {
    std::cerr
        << "usage: pdv_sampleshop [--data DIR] --products N [--seed S] [--token T] --out FILE [--gzip]\n";
    return 2;
}

std::filesystem::path defaultDataDir() {
    if (const char* dir = std::getenv("PDV_SAMPLE_DIR"); dir && *dir) return dir;
    return ::pdv::test::caminho::amostra;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dataDir = defaultDataDir();
    std::string out;
    bool gzip = false;
    bool haveProducts = false;
    pdv::test::ScriptOptions options;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--data") {
                dataDir = next();
            } else if (arg == "--products") {
                options.extraProducts = std::stoll(next());
                haveProducts = options.extraProducts >= 0;
            } else if (arg == "--seed") {
                options.seed = std::stoull(next());
            } else if (arg == "--token") {
                options.terminalToken = next();
            } else if (arg == "--out") {
                out = next();
            } else if (arg == "--gzip") {
                gzip = true;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "pdv_sampleshop: " << e.what() << '\n';
        return usage();
    }
    if (!haveProducts || out.empty()) return usage();

    try {
        const pdv::test::SampleShop shop(dataDir);
        if (gzip) {
            GzipBuffer buffer(out);
            std::ostream stream(&buffer);
            shop.writeScript(stream, options);
            if (!stream || !buffer.close()) throw std::runtime_error("cannot write " + out);
        } else {
            std::ofstream stream(out, std::ios::binary | std::ios::trunc);
            if (!stream) throw std::runtime_error("cannot open " + out);
            shop.writeScript(stream, options);
            stream.close();
            if (!stream) throw std::runtime_error("cannot write " + out);
        }
    } catch (const std::exception& e) {
        std::cerr << "pdv_sampleshop: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
