#include "support/backoffice/sample_back_office.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/backoffice/boleto_routes.h"
#include "support/backoffice/caixa_routes.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/consulta_routes.h"
#include "support/backoffice/devolucao_routes.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/historico_routes.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/pix_routes.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/routes.h"
#include "support/backoffice/routes_permission.h"
#include "support/backoffice/sale_routes.h"
#include "support/backoffice/sefaz_routes.h"
#include "support/backoffice/tintometrico_routes.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/escuta_local.h"
#include "support/fiscal_cert.h"

namespace pdv::test {

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

std::string_view reasonPhrase(int status) {
    static const std::pair<int, std::string_view> phrases[] = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {409, "Conflict"},
        {422, "Unprocessable Entity"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto& [code, phrase] : phrases) {
        if (code == status) return phrase;
    }
    return "Status";
}

// A whole reply as it goes on the wire. `sent` cuts the body short while Content-Length still
// announces all of it.
std::string rawReply(int status, std::string_view contentType, std::string_view body, bool headRequest,
                     std::optional<std::size_t> sent = std::nullopt) {
    std::ostringstream out;
    out << "HTTP/1.1 " << status << ' ' << reasonPhrase(status) << "\r\n";
    if (!body.empty()) out << "Content-Type: " << contentType << "\r\n";
    out << "Content-Length: " << body.size() << "\r\n\r\n";
    if (!headRequest && status != 204 && status != 304) out << body.substr(0, sent.value_or(body.size()));
    return out.str();
}

std::string_view contentTypeForBody(std::string_view body) {
    std::size_t i = body.find_first_not_of(" \t\r\n");
    if (i != std::string_view::npos && (body[i] == '{' || body[i] == '['))
        return "application/json; charset=utf-8";
    return "text/plain; charset=utf-8";
}

std::string contentTypeForFile(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".txt" || ext == ".ini" || ext == ".sql") return "text/plain; charset=utf-8";
    if (ext == ".json") return "application/json; charset=utf-8";
    if (ext == ".xml") return "application/xml";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".webp") return "image/webp";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".zip") return "application/zip";
    if (ext == ".gz") return "application/gzip";
    return "application/octet-stream";
}

// A plain base name: no folder part, no "." or "..", nothing below a space.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

void jsonMessage(httplib::Response& res, int status, const std::string& msg) {
    res.status = status;
    res.set_content("{\"msg\":\"" + msg + "\"}", "application/json; charset=utf-8");
}

}  // namespace

fs::path sampleDataDir() {
    if (const char* dir = std::getenv("PDV_SAMPLE_DIR"); dir && *dir) return fs::path(dir);
    return fs::path(::pdv::test::caminho::amostra);
}

struct SampleBackOffice::Impl {
    enum class Kind { Fail, Delay, Drop, BreakBody };
    struct Fault {
        Kind kind;
        int status = 0;
        std::string body;
        std::chrono::milliseconds delay{0};
        int remaining = 0;
        std::string prefix;
    };

    fs::path dataDir;
    StoredFiles storedFiles;
    httplib::Server server;
    RecordingRelay relay;
    std::thread listenThread;
    std::atomic<bool> running{false};
    int port = 0;

    std::mutex faultMutex;
    std::vector<Fault> faults;

    BackOfficeState state;
    std::mutex shopMutex;
    std::unique_ptr<SampleShop> shop;

    const SampleShop& loadShop() {
        std::lock_guard lock(shopMutex);
        if (!shop) shop = std::make_unique<SampleShop>(dataDir);
        return *shop;
    }

    void addFault(Fault fault) {
        if (fault.remaining <= 0) return;
        std::lock_guard lock(faultMutex);
        faults.push_back(std::move(fault));
    }

    // Uses up at most one delay and one answering fault that match the request, oldest first.
    Interception intercept(const RecordedRequest& head) {
        std::lock_guard lock(faultMutex);
        Interception out;
        bool delayed = false;
        bool answered = false;
        const bool headRequest = head.method == "HEAD";
        for (Fault& f : faults) {
            if (f.remaining <= 0 || head.path.compare(0, f.prefix.size(), f.prefix) != 0) continue;
            if (f.kind == Kind::Delay) {
                if (delayed) continue;
                delayed = true;
                out.delay = f.delay;
            } else {
                if (answered) continue;
                answered = true;
                switch (f.kind) {
                    case Kind::Fail:
                        out.reply = rawReply(f.status, contentTypeForBody(f.body), f.body, headRequest);
                        break;
                    case Kind::BreakBody:
                        out.reply = rawReply(200, "application/json; charset=utf-8",
                                             "{\"msg\":\"resposta quebrada\",\"dados\":[1,2,", headRequest);
                        break;
                    case Kind::Drop: {
                        std::string body =
                            "{\"msg\":\"resposta interrompida\",\"dados\":\"" + std::string(400, 'x') + "\"}";
                        out.reply = rawReply(200, "application/json; charset=utf-8", body, headRequest,
                                             body.size() / 4);
                        out.closeAfterReply = true;
                        break;
                    }
                    case Kind::Delay:
                        break;
                }
            }
            --f.remaining;
        }
        std::erase_if(faults, [](const Fault& f) { return f.remaining <= 0; });
        return out;
    }

    void serveFile(const httplib::Request& req, httplib::Response& res) const {
        const std::string name = req.matches[1];
        if (!isPlainFileName(name)) return jsonMessage(res, 400, "Nome de arquivo inv\xc3\xa1lido");
        const fs::path file = dataDir / "files" / name;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return jsonMessage(res, 404, "Arquivo n\xc3\xa3o encontrado");
        std::ifstream in(file, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return jsonMessage(res, 500, "Falha ao ler o arquivo");
        res.status = 200;
        res.set_content(std::move(content), contentTypeForFile(file).c_str());
    }
};

SampleBackOffice::SampleBackOffice(fs::path dataDir) : impl_(std::make_unique<Impl>()) {
    impl_->dataDir = std::move(dataDir);
    httplib::Server& svr = impl_->server;
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_max_count(1'000'000);
    svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
    svr.Get(R"(/files/([^/]+))", [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->serveFile(req, res);
    });
    // The support files the login window fetches from the download host.
    svr.Get(R"(/download/([^/]+))",
            [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
                impl->serveFile(req, res);
            });
    addBackOfficeRoutes(svr, impl_->state,
                        [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); });
    addUploadRoutes(svr, impl_->state);
    addDownloadRoutes(svr, impl_->state, impl_->dataDir);
    addPermissionRoutes(svr, impl_->state);
    addSaleRoutes(svr, impl_->state, impl_->dataDir);
    addConditionalRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addPersonRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addTintometricoRoutes(svr, impl_->state, impl_->dataDir);
    addHistoricoRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addPixRoutes(svr, impl_->state);
    addBoletoRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addPrevendaRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addConsultaRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addDevolucaoRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    addArquivoRoutes(svr, impl_->state, impl_->storedFiles);
    addCaixaRoutes(
        svr, impl_->state, [impl = impl_.get()]() -> const SampleShop& { return impl->loadShop(); },
        impl_->dataDir);
    // The official schemas beside the sample data (data/schemas/nfe).
    addSefazRoutes(svr, (impl_->dataDir / ".." / "schemas" / "nfe").lexically_normal());
    // The file-storage host serves the same support files under atualizacao/ (report templates,
    // the status animation); a test may still set or clear any of them.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(impl_->dataDir / "files", ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        impl_->state.setUpdateFile(entry.path().filename().string(),
                                   std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // What a request changed reaches the state file before its reply goes out.
    svr.set_post_routing_handler([impl = impl_.get()](const httplib::Request&, httplib::Response& res) {
        try {
            impl->state.save();
        } catch (const std::exception& e) {
            res = httplib::Response();
            replyMessage(res, 500, std::string("Estado não gravado: ") + e.what());
        }
    });
    impl_->relay.setInterceptor(
        [impl = impl_.get()](const RecordedRequest& head) { return impl->intercept(head); });
}

SampleBackOffice::~SampleBackOffice() {
    stop();
}

void SampleBackOffice::start(int port) {
    Impl& d = *impl_;
    if (d.running) throw std::logic_error("the sample back office is already running");
    const int publicPort = d.relay.bind(port);
    const int internalPort = d.server.bind_to_any_port("127.0.0.1");
    if (internalPort < 0) {
        d.relay.stop();
        throw std::runtime_error("the sample back office cannot bind its internal port");
    }
    try {
        d.listenThread = escutarEmFundo(d.server, "the sample back office");
    } catch (...) {
        d.relay.stop();
        throw;
    }
    d.relay.run(internalPort);
    d.port = publicPort;
    d.running = true;
}

void SampleBackOffice::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    d.relay.stop();
    d.server.stop();
    if (d.listenThread.joinable()) d.listenThread.join();
    d.running = false;
    // Changes a test made through state() directly. stop() runs in the destructor too: a failure
    // is told, never thrown.
    try {
        d.state.save();
    } catch (const std::exception& e) {
        std::cerr << "sample back office: " << e.what() << std::endl;
    }
}

bool SampleBackOffice::running() const {
    return impl_->running;
}

int SampleBackOffice::port() const {
    return impl_->port;
}

std::string SampleBackOffice::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

const fs::path& SampleBackOffice::dataDir() const {
    return impl_->dataDir;
}

std::vector<RecordedRequest> SampleBackOffice::requests() const {
    return impl_->relay.requests();
}

void SampleBackOffice::clearRequests() {
    impl_->relay.clearRequests();
}

void SampleBackOffice::failNext(int status, std::string body, int count, std::string pathPrefix) {
    impl_->addFault({Impl::Kind::Fail, status, std::move(body), {}, count, std::move(pathPrefix)});
}

void SampleBackOffice::delayNext(std::chrono::milliseconds delay, int count, std::string pathPrefix) {
    impl_->addFault({Impl::Kind::Delay, 0, {}, delay, count, std::move(pathPrefix)});
}

void SampleBackOffice::dropNext(int count, std::string pathPrefix) {
    impl_->addFault({Impl::Kind::Drop, 0, {}, {}, count, std::move(pathPrefix)});
}

void SampleBackOffice::breakBodyNext(int count, std::string pathPrefix) {
    impl_->addFault({Impl::Kind::BreakBody, 0, {}, {}, count, std::move(pathPrefix)});
}

void SampleBackOffice::clearFaults() {
    std::lock_guard lock(impl_->faultMutex);
    impl_->faults.clear();
}

BackOfficeState& SampleBackOffice::state() {
    return impl_->state;
}

const BackOfficeState& SampleBackOffice::state() const {
    return impl_->state;
}

const SampleShop& SampleBackOffice::shop() const {
    return impl_->loadShop();
}

StoredFiles& SampleBackOffice::storedFiles() {
    return impl_->storedFiles;
}

std::string SampleBackOffice::provideSampleCertificate(const fs::path& folder) {
    const json::Array& rows = shop().rows("parametros_certificado");
    if (rows.size() == 0 || !rows[0].isObject())
        throw std::runtime_error("the sample has no parametros_certificado row");
    const json::Object& row = rows[0].asObject();
    const std::string name = row["file_name"].asString();
    if (!isPlainFileName(name))
        throw std::runtime_error("the sample certificate's file name is not a plain name");
    const json::Object* company = nullptr;
    for (const json::Value& c : shop().companies()) {
        if (c.isObject() && c.asObject()["id"].asInteger() == row["empresa_id"].asInteger())
            company = &c.asObject();
    }
    if (!company) throw std::runtime_error("the sample certificate's company is not in the sample");

    std::string bytes;
    const fs::path file = folder.empty() ? fs::path() : folder / name;
    std::error_code ec;
    if (!file.empty() && fs::is_regular_file(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.empty()) {
        bytes = makeCompanyPfx((*company)["empresa"].asString(), (*company)["cnpj"].asString(),
                               row["senha"].asString());
        if (!file.empty()) {
            fs::create_directories(folder);
            const fs::path temporary = folder / (name + ".tmp");
            {
                std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
            }
            fs::rename(temporary, file);
        }
    }
    impl_->storedFiles.put(name, bytes);
    impl_->storedFiles.setCertificate(name);
    return name;
}

void SampleBackOffice::keepStateIn(const fs::path& folder) {
    if (impl_->running) throw std::logic_error("the state folder is given before the back office starts");
    impl_->state.keepIn(folder);
}

httplib::Server& SampleBackOffice::server() {
    return impl_->server;
}

void SampleBackOffice::addJsonRoute(std::string_view method, const std::string& pattern,
                                    JsonHandler handler) {
    std::string m(method);
    for (char& c : m)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto wrapped = [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        JsonReply reply = handler(req);
        res.status = reply.status;
        if (!reply.body.empty()) res.set_content(reply.body, "application/json; charset=utf-8");
    };
    httplib::Server& svr = impl_->server;
    if (m == "GET") {
        svr.Get(pattern, wrapped);
    } else if (m == "POST") {
        svr.Post(pattern, wrapped);
    } else if (m == "PUT") {
        svr.Put(pattern, wrapped);
    } else if (m == "PATCH") {
        svr.Patch(pattern, wrapped);
    } else if (m == "DELETE") {
        svr.Delete(pattern, wrapped);
    } else {
        throw std::invalid_argument("unsupported method for a JSON route: " + m);
    }
}

}  // namespace pdv::test
