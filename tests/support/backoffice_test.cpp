/*
 * Tests a sample back office server used by the test suite, and the request stream parser behind
 * its recording relay. The server serves sample files by plain name, records every request it
 * receives, and injects faults (fail, broken body, dropped reply, delay) for requests whose path
 * matches a prefix, each lasting a set number of requests. The parser tests check that a raw
 * stream gives the same requests and forwards the same bytes however it is split. Faults must be
 * set before the request they target, and requests() is read after the exchange ends. A server on
 * a free port backs each fixture test, and the helpers below send requests to it through the
 * platform HTTP client with a generous timeout.
 */
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/http/http.h"
#include "platform/json/json.h"
#include "support/backoffice/recording_relay.h"
#include "support/backoffice/sample_back_office.h"
#include "support/files.h"
#include "support/raw_http.h"

namespace pdv::test {
namespace {

namespace fs = std::filesystem;
namespace http = pdv::platform::http;
using ::testing::ElementsAre;
using ::testing::Pair;

// Sends a GET with a 20000 ms timeout; the delay test builds its own Request with a short timeout
// instead, since a 10-second hold would fit inside this one.
http::Response get(const std::string& url, http::Headers headers = {}) {
    http::Request request;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutMs = 20000;
    return http::perform(request);
}

// Same as get but with a chosen method and body, used for POST requests with payloads.
http::Response send(const std::string& method, const std::string& url, std::string body,
                    http::Headers headers = {}) {
    http::Request request;
    request.method = method;
    request.url = url;
    request.body = std::move(body);
    request.headers = std::move(headers);
    request.timeoutMs = 20000;
    return http::perform(request);
}

// Reads the sample file straight from disk, so served bodies can be compared byte for byte.
std::string sampleFile() {
    return readFile(sampleDataDir() / "files" / "leia-me.txt");
}

// True only when parsing succeeds; a ParseError means false, while any other exception still
// propagates to the test.
bool isJson(const std::string& text) {
    try {
        pdv::platform::json::parse(text);
        return true;
    } catch (const pdv::platform::json::ParseError&) {
        return false;
    }
}

// Each TEST_F gets a fresh SampleBackOffice started on a free port in SetUp; baseUrl ends in "/",
// so url() takes paths without a leading slash.
class BackOfficeTest : public ::testing::Test {
  protected:
    void SetUp() override { backOffice.start(); }
    std::string url(const std::string& path) const { return backOffice.baseUrl() + path; }

    SampleBackOffice backOffice;
};

// ---- life cycle and files ----------------------------------------------------------------------

TEST(BackOfficeLife, SampleFolderComesFromTheEnvironmentOrTheSourceTree) {
    // The value is copied because the getenv pointer may not survive the setenv and unsetenv calls
    // below.
    const char* saved = std::getenv("PDV_SAMPLE_DIR");
    const std::string restore = saved ? saved : "";

    ::setenv("PDV_SAMPLE_DIR", "/elsewhere/sample", 1);
    EXPECT_EQ(sampleDataDir(), fs::path("/elsewhere/sample"));
    ::unsetenv("PDV_SAMPLE_DIR");
    // With the variable unset, sampleDataDir must fall back to a folder that really holds the
    // sample file.
    EXPECT_TRUE(fs::is_regular_file(sampleDataDir() / "files" / "leia-me.txt")) << sampleDataDir();

    // Restores the old value only if there was one; if the variable was unset at the start,
    // unsetenv above already left it that way.
    if (saved) ::setenv("PDV_SAMPLE_DIR", restore.c_str(), 1);
}

TEST(BackOfficeLife, StartsOnAFreePortStopsAndStartsAgainOnTheSamePort) {
    SampleBackOffice backOffice;
    EXPECT_EQ(backOffice.dataDir(), sampleDataDir());
    backOffice.start();
    const int port = backOffice.port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(backOffice.baseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/");
    // Starting a server that is already running throws logic_error rather than opening a second
    // port.
    EXPECT_THROW(backOffice.start(), std::logic_error);
    EXPECT_EQ(get(backOffice.baseUrl() + "files/leia-me.txt").status, 200);

    backOffice.stop();
    EXPECT_FALSE(backOffice.running());
    // After stop nothing listens on the port, so the client reports CURLE_COULDNT_CONNECT instead
    // of a status.
    EXPECT_EQ(get(backOffice.baseUrl() + "files/leia-me.txt").curlCode, CURLE_COULDNT_CONNECT);

    // start(port) binds the same port again; a second server asking for that taken port throws
    // runtime_error below.
    backOffice.start(port);
    EXPECT_EQ(backOffice.port(), port);
    EXPECT_EQ(get(backOffice.baseUrl() + "files/leia-me.txt").status, 200);

    SampleBackOffice second;
    EXPECT_THROW(second.start(port), std::runtime_error);
}

TEST_F(BackOfficeTest, ServesSampleFilesByPlainNameOnly) {
    http::Response ok = get(url("files/leia-me.txt"));
    ASSERT_EQ(ok.status, 200) << ok.error;
    EXPECT_EQ(ok.body, sampleFile());
    EXPECT_EQ(ok.header("Content-Type"), "text/plain; charset=utf-8");

    // None of these paths may return the file: encoded slashes make a name with a folder (404),
    // "%2E%2E" decodes to "..", and backslash or NUL in the name are rejected with 400; an empty
    // name has no route.
    const std::vector<std::pair<std::string, long>> refused = {
        {"files/nada.txt", 404},
        {"files/..%2Fleia-me.txt", 404},  // decodes to a path with a folder: no such route
        {"files/..%2F..%2Ffiles%2Fleia-me.txt", 404},
        {"files/%2E%2E", 400},
        {"files/a%5C..%5Cleia-me.txt", 400},  // backslash
        {"files/leia-me.txt%00.png", 400},    // NUL
        {"files/", 404},
    };
    for (const auto& [path, status] : refused) {
        http::Response response = get(url(path));
        EXPECT_EQ(response.status, status) << path;
        EXPECT_NE(response.body, sampleFile()) << path;
    }
}

// ---- recording ---------------------------------------------------------------------------------

TEST_F(BackOfficeTest, RecordsHeadersInTheOrderTheClientSentThem) {
    // The query stays percent-encoded in the recorded path; the body is 23 bytes (21 of JSON plus
    // CRLF), which is the Content-Length the client adds.
    http::Response response = send("POST", url("general/pdv/?x=1&y=%C3%A9"), "{\"apelido\":\"caixa 1\"}\r\n",
                                   {{"Authorization", "Basic dTpw"},
                                    {"Accept", "*/*"},
                                    {"Content-Type", "application/json"},
                                    {"Accept-Encoding", "gzip"},
                                    {"canal-token", "abc"},
                                    {"empresa-id", "12"}});
    EXPECT_EQ(response.status, 403);  // refused for its channel token: recorded all the same

    auto requests = backOffice.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/general/pdv/?x=1&y=%C3%A9");
    EXPECT_EQ(r.body, "{\"apelido\":\"caixa 1\"}\r\n");
    // Headers keep the client's order and case: Host comes first and Content-Length last because
    // the client adds them around the given ones.
    EXPECT_THAT(r.headers, ElementsAre(Pair("Host", "127.0.0.1:" + std::to_string(backOffice.port())),
                                       Pair("Authorization", "Basic dTpw"), Pair("Accept", "*/*"),
                                       Pair("Content-Type", "application/json"),
                                       Pair("Accept-Encoding", "gzip"), Pair("canal-token", "abc"),
                                       Pair("empresa-id", "12"), Pair("Content-Length", "23")));

    // clearRequests empties the log, and later requests are recorded from an empty list.
    backOffice.clearRequests();
    EXPECT_TRUE(backOffice.requests().empty());
    get(url("files/leia-me.txt"));
    ASSERT_EQ(backOffice.requests().size(), 1u);
    EXPECT_EQ(backOffice.requests()[0].method, "GET");
}

// cpp-httplib does not serve pipelined requests, and the relay does not pretend otherwise: one
// request per exchange here.
TEST_F(BackOfficeTest, RecordsRawRequestsAsSentWithFixedAndChunkedBodies) {
    // Header names keep their case, "alpha:2" has no space after the colon, and " three words " is
    // trimmed at both ends; Connection: close lets rawExchange read to the end.
    const std::string fixed =
        "PUT /a?q=1 HTTP/1.1\r\nHost: x\r\nZeta: 1\r\nalpha:2\r\nMid:  three words \r\nConnection: close\r\n"
        "Content-Length: 5\r\n\r\nhello";
    EXPECT_EQ(rawExchange(backOffice.port(), fixed).substr(0, 12), "HTTP/1.1 404");
    const std::string chunked =
        "POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    // Chunked body of 5 and 6 bytes is recorded joined as "hello world", without the chunk sizes.
    EXPECT_EQ(rawExchange(backOffice.port(), chunked).substr(0, 12), "HTTP/1.1 404");

    auto requests = backOffice.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/a?q=1");
    EXPECT_THAT(requests[0].headers, ElementsAre(Pair("Host", "x"), Pair("Zeta", "1"), Pair("alpha", "2"),
                                                 Pair("Mid", "three words"), Pair("Connection", "close"),
                                                 Pair("Content-Length", "5")));
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "hello world");
    // Each rawExchange opens its own connection, so the two records carry different connection
    // values.
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

// The relay sees a stream cut anywhere; the parser must give the same requests and pass every
// byte on unchanged however the stream is split.
TEST(RequestStreamParserTest, SplitsAStreamFedOneByteAtATime) {
    // Keeps each head, appends body bytes to the latest request, counts ends and concatenates
    // every forwarded byte.
    struct Collector : RequestStreamParser::Listener {
        std::vector<RecordedRequest> requests;
        std::string forwarded;
        int ends = 0;
        bool head(RecordedRequest request) override {
            requests.push_back(std::move(request));
            return true;
        }
        void body(std::string_view bytes) override { requests.back().body.append(bytes); }
        void end() override { ++ends; }
        void forward(std::string_view bytes) override { forwarded.append(bytes); }
    };
    // Three requests: a 3-byte fixed body; a chunked body whose first size is hex "A" (10 bytes)
    // with an extension, then 1 byte, then a trailer; then a stray CRLF and a DELETE using bare LF
    // and a folded header line.
    const std::string wire =
        "POST /a HTTP/1.1\r\nB: 1\r\nA: 2\r\nContent-Length: 3\r\n\r\nxyz"
        "PATCH /c HTTP/1.1\r\nTransfer-Encoding: "
        "chunked\r\n\r\nA;ext=1\r\n0123456789\r\n1\r\n!\r\n0\r\nTrailer: t\r\n\r\n"
        "\r\nDELETE /d HTTP/1.1\nX: folded\n  more\n\n";

    Collector whole;
    // The same wire is fed once whole and once a byte at a time; both collectors must end up
    // identical.
    RequestStreamParser(whole).feed(wire);
    Collector split;
    RequestStreamParser parser(split);
    for (char c : wire)
        parser.feed(std::string_view(&c, 1));

    for (const Collector* c : {&whole, &split}) {
        ASSERT_EQ(c->requests.size(), 3u);
        EXPECT_EQ(c->ends, 3);
        EXPECT_THAT(c->requests[0].headers,
                    ElementsAre(Pair("B", "1"), Pair("A", "2"), Pair("Content-Length", "3")));
        EXPECT_EQ(c->requests[0].body, "xyz");
        // Ten bytes from the "A" chunk plus "!" from the 1-byte chunk; the trailer does not enter
        // the body.
        EXPECT_EQ(c->requests[1].body, "0123456789!");
        EXPECT_EQ(c->requests[2].method, "DELETE");
        // The continuation line "  more" is joined to the previous value with a single space.
        EXPECT_THAT(c->requests[2].headers, ElementsAre(Pair("X", "folded more")));
    }
    // Only the blank line between requests is dropped.
    std::string expected = wire;
    // Removes the 2-byte CRLF before DELETE, the only bytes the parser does not forward.
    expected.erase(expected.find("\r\nDELETE"), 2);
    EXPECT_EQ(whole.forwarded, expected);
    EXPECT_EQ(split.forwarded, expected);
}

TEST(RequestStreamParserTest, HeldBackRequestIsNotPassedOnButLaterOnesAre) {
    struct Holder : RequestStreamParser::Listener {
        std::string forwarded;
        // Returning false from head holds that request back; its 4-byte body must still be
        // consumed so the next request starts at the right byte.
        bool head(RecordedRequest request) override { return request.path != "/held"; }
        void body(std::string_view) override {}
        void end() override {}
        void forward(std::string_view bytes) override { forwarded.append(bytes); }
    } holder;
    const std::string held = "POST /held HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
    const std::string passed = "GET /next HTTP/1.1\r\n\r\n";
    RequestStreamParser(holder).feed(held + passed);
    EXPECT_EQ(holder.forwarded, passed);
}

// ---- faults ------------------------------------------------------------------------------------

TEST_F(BackOfficeTest, FailNextAnswersTheChosenStatusForMatchingPathsOnly) {
    // Fails the next 2 requests under "/files/" with 503 and this JSON body.
    backOffice.failNext(503, "{\"msg\":\"fora do ar\"}", 2, "/files/");

    http::Response other = get(url("outra/rota"));
    EXPECT_EQ(other.status, 404) << "a path outside the prefix neither fails nor uses up the fault";
    for (int i = 0; i < 2; ++i) {
        http::Response failed = get(url("files/leia-me.txt"));
        EXPECT_EQ(failed.status, 503);
        EXPECT_EQ(failed.body, "{\"msg\":\"fora do ar\"}");
        EXPECT_EQ(failed.header("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(get(url("files/leia-me.txt")).status, 200);
    // Four records: the unmatched request, the two failed ones and the served one.
    EXPECT_EQ(backOffice.requests().size(), 4u) << "faulted requests are recorded too";

    // With this text body the failure is sent as text/plain, while the JSON body above went out as
    // application/json.
    backOffice.failNext(500, "erro interno");
    http::Response plain = get(url("files/leia-me.txt"));
    EXPECT_EQ(plain.status, 500);
    EXPECT_EQ(plain.header("Content-Type"), "text/plain; charset=utf-8");

    // clearFaults discards pending faults, including the three unused failures just set.
    backOffice.failNext(500, "", 3);
    backOffice.clearFaults();
    EXPECT_EQ(get(url("files/leia-me.txt")).status, 200);
}

TEST_F(BackOfficeTest, AFailedRequestWithABodyLeavesTheConnectionInStep) {
    // The server must read the whole 5000-byte body even while refusing it, or the next request on
    // the same reused connection would be parsed from leftover bytes.
    backOffice.failNext(400, "{\"msg\":\"recusado\"}", 1, "/general/");
    EXPECT_EQ(send("POST", url("general/pdv/"), std::string(5000, 'b')).status, 400);
    http::Response next = get(url("files/leia-me.txt"));
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, sampleFile());

    auto requests = backOffice.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, std::string(5000, 'b'));
    // Same connection value proves the client reused the connection after the failure.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
}

TEST_F(BackOfficeTest, BreakBodyNextAnswers200WithTextThatIsNotJson) {
    // The reply is 200 with a JSON content type and starts with "{", yet does not parse; once used
    // up, the path has no route and gives 404.
    backOffice.breakBodyNext(1, "/general/");
    http::Response broken = get(url("general/pdv/app/version"));
    EXPECT_EQ(broken.status, 200);
    EXPECT_EQ(broken.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(broken.body.substr(0, 1), "{");
    EXPECT_FALSE(isJson(broken.body));
    EXPECT_EQ(get(url("general/pdv/app/version")).status, 404);
}

TEST_F(BackOfficeTest, DropNextCutsTheReplyAndTheConnection) {
    backOffice.dropNext(1, "/files/");
    http::Response cut = get(url("files/leia-me.txt"));
    EXPECT_EQ(cut.status, 0);
    // The client sees a cut transfer: CURLE_PARTIAL_FILE and no status.
    EXPECT_EQ(cut.curlCode, CURLE_PARTIAL_FILE);

    // What the client saw: a status line, headers announcing more than came, then the end.
    backOffice.dropNext();
    std::string raw = rawExchange(backOffice.port(), "GET /files/leia-me.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(raw.substr(0, 15), "HTTP/1.1 200 OK");
    auto headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    auto lengthAt = raw.find("Content-Length: ");
    ASSERT_LT(lengthAt, headEnd);
    // 16 is the length of "Content-Length: "; stoul stops at the CRLF after the number.
    std::size_t announced = std::stoul(raw.substr(lengthAt + 16));
    // Bytes after the blank line that ends the headers, skipping its 4 bytes.
    std::size_t received = raw.size() - headEnd - 4;
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, announced);

    // After the cut, a new connection is served normally, so the drop was used up.
    EXPECT_EQ(get(url("files/leia-me.txt")).status, 200);
}

TEST_F(BackOfficeTest, DelayNextHoldsTheRequestThenServesIt) {
    // A 10-second hold against a 200 ms client timeout must end in CURLE_OPERATION_TIMEDOUT.
    backOffice.delayNext(std::chrono::seconds(10), 1, "/files/");
    http::Request impatient;
    impatient.url = url("files/leia-me.txt");
    impatient.timeoutMs = 200;
    EXPECT_EQ(http::perform(impatient).curlCode, CURLE_OPERATION_TIMEDOUT);

    // Used up: the next one is served at once.
    EXPECT_EQ(get(url("files/leia-me.txt")).status, 200);

    // A short delay on top of a failure: the failure still comes.
    backOffice.delayNext(std::chrono::milliseconds(20));
    // Delay and failure stack on the same request: after 20 ms the 502 is still sent, and both are
    // used up.
    backOffice.failNext(502, "{}");
    http::Response late = get(url("files/leia-me.txt"));
    EXPECT_EQ(late.status, 502);
    EXPECT_EQ(get(url("files/leia-me.txt")).status, 200);
}

// ---- routes added by later code ----------------------------------------------------------------

TEST(BackOfficeRoutes, JsonRoutesAnswerWithTheirStatusAndJsonContentType) {
    SampleBackOffice backOffice;
    // Routes are added before start; the method name is accepted in lower case, and the handler's
    // status and body become the reply.
    backOffice.addJsonRoute("get", "/general/pdv/app/version", [](const httplib::Request& req) {
        return SampleBackOffice::JsonReply{200, "{\"app\":\"" + req.get_header_value("app") + "\"}"};
    });
    // The path is a regular expression; req.matches[1] holds the captured digits, here 42.
    backOffice.addJsonRoute("POST", R"(/sales/order/(\d+))", [](const httplib::Request& req) {
        return SampleBackOffice::JsonReply{
            201, "{\"id\":" + std::string(req.matches[1]) + ",\"eco\":" + req.body + "}"};
    });
    // An unsupported method throws invalid_argument, even with an empty handler.
    EXPECT_THROW(backOffice.addJsonRoute("TRACE", "/x", {}), std::invalid_argument);
    backOffice.start();

    http::Response version = get(backOffice.baseUrl() + "general/pdv/app/version", {{"app", "pdv"}});
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "{\"app\":\"pdv\"}");
    EXPECT_EQ(version.header("Content-Type"), "application/json; charset=utf-8");

    http::Response created = send("POST", backOffice.baseUrl() + "sales/order/42", "[1]");
    EXPECT_EQ(created.status, 201);
    // The id from the path and the raw body "[1]" are echoed into the reply.
    EXPECT_EQ(created.body, "{\"id\":42,\"eco\":[1]}");
}

}  // namespace
}  // namespace pdv::test
