#include "support/fiscal/fake_sat_bridge.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/fiscal/key.h"
#include "support/escuta_local.h"

namespace pdv::test {

struct FakeSatBridge::Impl {
    enum class Kind { Cfe, Status, Dropped };

    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    Kind kind = Kind::Cfe;
    int status = 200;
    std::string body = cfeXml(1);
    std::vector<std::string> bodies;
};

FakeSatBridge::FakeSatBridge() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    // One request per connection: stop() then never waits for a client's idle connection.
    d.server.set_keep_alive_max_count(1);
    d.server.Post("/send-cfe", [&d](const httplib::Request& req, httplib::Response& res) {
        Impl::Kind kind;
        int status;
        std::string body;
        {
            std::lock_guard lock(d.mutex);
            d.bodies.push_back(req.body);
            kind = d.kind;
            status = d.status;
            body = d.body;
        }
        switch (kind) {
            case Impl::Kind::Cfe:
                res.status = 200;
                res.set_content(body, "text/xml; charset=utf-8");
                break;
            case Impl::Kind::Status:
                res.status = status;
                res.set_content(body,
                                !body.empty() && body.front() == '{' ? "application/json" : "text/plain");
                break;
            case Impl::Kind::Dropped:
                // Announces a body it never finishes: the provider gives up after a few bytes.
                res.status = 200;
                res.set_content_provider(1000, "text/xml",
                                         [](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset > 0) return false;
                                             sink.write("<CFe>", 5);
                                             return true;
                                         });
                break;
        }
    });
}

FakeSatBridge::~FakeSatBridge() {
    stop();
}

void FakeSatBridge::start() {
    Impl& d = *impl_;
    d.port = d.server.bind_to_any_port("127.0.0.1");
    if (d.port < 0) throw std::runtime_error("the fake SAT bridge cannot bind a port");
    d.thread = escutarEmFundo(d.server, "the fake SAT bridge");
}

void FakeSatBridge::stop() {
    Impl& d = *impl_;
    if (!d.thread.joinable()) return;
    d.server.stop();
    d.thread.join();
}

int FakeSatBridge::port() const {
    return impl_->port;
}

std::string FakeSatBridge::host() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}

void FakeSatBridge::answerCfe(std::string xml) {
    std::lock_guard lock(impl_->mutex);
    impl_->kind = Impl::Kind::Cfe;
    impl_->body = std::move(xml);
}

void FakeSatBridge::answerStatus(int status, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->kind = Impl::Kind::Status;
    impl_->status = status;
    impl_->body = std::move(body);
}

void FakeSatBridge::answerDropped() {
    std::lock_guard lock(impl_->mutex);
    impl_->kind = Impl::Kind::Dropped;
}

std::vector<std::string> FakeSatBridge::bodies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bodies;
}

std::string FakeSatBridge::chaveCfe(int64_t numero, const std::string& serieSat) {
    char n[16];
    std::snprintf(n, sizeof n, "%06lld", static_cast<long long>(numero));
    const std::string chave = "352612" + std::string(kCnpj) + "59" + serieSat + n + "425711";
    return chave + std::to_string(platform::fiscal::keyCheckDigit(chave));
}

std::string FakeSatBridge::cfeXml(int64_t numero, const std::string& chave, const std::string& serieSat) {
    char n[16];
    std::snprintf(n, sizeof n, "%06lld", static_cast<long long>(numero));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<CFe><infCFe Id=\"CFe" +
           (chave.empty() ? chaveCfe(numero, serieSat) : chave) +
           "\" versao=\"0.08\" versaoDadosEnt=\"0.08\" versaoSB=\"010000\">"
           "<ide><cUF>35</cUF><cNF>425711</cNF><mod>59</mod><nserieSAT>" +
           serieSat + "</nserieSAT><nCFe>" + n +
           "</nCFe><dEmi>20261214</dEmi><hEmi>153000</hEmi><cDV>7</cDV><tpAmb>2</tpAmb>"
           "<CNPJ>16716114000172</CNPJ><signAC>SGR-SAT</signAC><numeroCaixa>001</numeroCaixa></ide>"
           "<emit><CNPJ>" +
           std::string(kCnpj) +
           "</CNPJ><xNome>LOJA EXEMPLO</xNome></emit>"
           "<total><vCFe>30.00</vCFe></total></infCFe></CFe>";
}

}  // namespace pdv::test
