// The sample back office: an HTTP server on 127.0.0.1 that serves the sample shop in data/sample,
// records every request it gets and can be told to misbehave.
//
// Tests start it in-process on a free port; the pdv_backoffice program runs it on its own. It serves
// registration, token, version, table structure, first import and self-update (routes.h) from the
// start; later routes are added on top of server() (or addJsonRoute()) before start().
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/backoffice/arquivo_routes.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/recording_relay.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

// PDV_SAMPLE_DIR when set (CTest sets it), otherwise the source tree's data/sample.
std::filesystem::path sampleDataDir();

class SampleBackOffice {
  public:
    explicit SampleBackOffice(std::filesystem::path dataDir = sampleDataDir());
    ~SampleBackOffice();
    SampleBackOffice(const SampleBackOffice&) = delete;
    SampleBackOffice& operator=(const SampleBackOffice&) = delete;

    // Listens on 127.0.0.1:port (0 = a free port) and returns once connections are served; the
    // server runs on background threads. Throws std::runtime_error when it cannot listen and
    // std::logic_error when already running. May be called again after stop().
    void start(int port = 0);
    void stop();
    bool running() const;
    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>/"
    const std::filesystem::path& dataDir() const;

    // Every request received, in arrival order, faulted ones included.
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Faults for the next `count` requests whose path (as sent, query included) starts with
    // pathPrefix (empty = any path). Faults are used up in the order they were set; a delay
    // comes on top of at most one other fault for the same request.
    //  - failNext: answers status with body (Content-Type JSON when the body starts with "{" or
    //    "[", plain text otherwise);
    //  - delayNext: waits before handling the request as usual;
    //  - dropNext: sends the status line, the headers (Content-Length included) and part of the
    //    body, then closes the connection;
    //  - breakBodyNext: answers 200 with a JSON Content-Type and a body that is not valid JSON.
    void failNext(int status, std::string body, int count = 1, std::string pathPrefix = {});
    void delayNext(std::chrono::milliseconds delay, int count = 1, std::string pathPrefix = {});
    void dropNext(int count = 1, std::string pathPrefix = {});
    void breakBodyNext(int count = 1, std::string pathPrefix = {});
    void clearFaults();

    // Settings (channel token, signing key, version, first import, ...) and what the routes did
    // (terminals, bearer tokens, confirmations). Usable while the server runs.
    BackOfficeState& state();
    const BackOfficeState& state() const;
    // The sample shop of dataDir(), loaded on first use; throws when it cannot be loaded.
    const SampleShop& shop() const;
    // The files stored for the company and the certificate among them (arquivo_routes.h).
    StoredFiles& storedFiles();
    // Stores the sample company's fiscal certificate and points the certificate route at it: the
    // file named by the sample parametros_certificado row, opened by that row's password, a
    // self-signed e-CNPJ certificate for the CNPJ of the row's company (made with OpenSSL, so the
    // sample run can sign notes for its homologation services). Given a folder, the file is kept
    // there (mode 0600) and used again by a later start, so a terminal's copy stays the same;
    // otherwise it lives in memory. Returns the file's name. Throws std::runtime_error when the
    // sample has no such row or company.
    std::string provideSampleCertificate(const std::filesystem::path& folder = {});

    // Keeps what the back office has done (registered terminals and their tokens, bearer
    // tokens, registers, the refresh and picture batches and positions) in folder/state.json,
    // so that a back office started again on the same folder goes on where this one stopped:
    // reads the file now when it is there, writes it after every request that changed any of it
    // and at stop(). Call before start(). Throws std::runtime_error naming the file when it cannot
    // be read.
    void keepStateIn(const std::filesystem::path& folder);

    // The server behind the recorder, for adding routes. Add them before start().
    httplib::Server& server();

    struct JsonReply {
        int status = 200;
        std::string body;  // JSON text, sent as it is
    };
    using JsonHandler = std::function<JsonReply(const httplib::Request&)>;
    // Registers a handler for method ("GET", "POST", "PUT", "PATCH", "DELETE"; any case) on a
    // cpp-httplib pattern (a regular expression over the decoded path); its reply goes out with
    // "Content-Type: application/json; charset=utf-8".
    void addJsonRoute(std::string_view method, const std::string& pattern, JsonHandler handler);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pdv::test
