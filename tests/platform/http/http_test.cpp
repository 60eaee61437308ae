/*
 * Drives perform and download against local servers and checks the exact request bytes, the
 * replies, failures, connection reuse and TLS. RawHttpServer is given a list of canned replies,
 * records each raw request and counts connections. SampleBackOffice serves routes and files and
 * can delay, fail or drop its next reply. Each thread keeps its own curl handle, which liveHandles
 * counts and releaseThreadHandle frees, and that is why connection counts show reuse.
 */
#include "platform/http/http.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/curl_library.h"
#include "platform/http/gzip.h"
#include "platform/http/secure_url.h"
#include "support/backoffice/sample_back_office.h"
#include "support/files.h"
#include "support/missing_library.h"
#include "support/raw_http.h"
#include "support/temp_folder.h"
#include "tls_fixture.h"

namespace pdv::platform::http {
namespace {

namespace fs = std::filesystem;
using pdv::test::ClosedPort;
using pdv::test::RawHttpServer;
using pdv::test::readFile;
using pdv::test::SampleBackOffice;
using pdv::test::TempFolder;
using pdv::test::writeFile;
using ::testing::ElementsAre;
using ::testing::Pair;

// Sets only the method, URL and headers, and leaves every other Request field at its default.
Request req(std::string method, std::string url, Headers headers = {}) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers = std::move(headers);
    return r;
}

// The smallest complete 200 reply. Each request a RawHttpServer receives uses up the next reply in
// its list.
const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The names are sorted so that comparisons do not depend on directory order. The download tests
// use this to prove that no temporary file is left beside the target.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- the exact bytes on the wire ---------------------------------------------------------------

struct WireCase {
    std::string name;
    std::string method;
    Headers headers;
    std::string body;
    std::string expectedAfterHost;  // every line after the Host line, blank line and body included
};

// With this, gtest prints only the case name instead of dumping the parameter, which for
// BigPostHasNoExpect would be a 1.5 MiB body.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class WireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTest, SendsExactlyTheCallersHeadersInOrder) {
    const WireCase& c = GetParam();
    RawHttpServer server({kOkReply});
    Request request;
    request.method = c.method;
    // The path and query must appear verbatim in the request line that the expected text builds
    // below.
    request.url = server.baseUrl() + "general/pdv/?a=1";
    request.headers = c.headers;
    request.body = c.body;

    Response response = perform(request);

    ASSERT_TRUE(response.transportOk()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    // Exactly one request means perform made no retry and sent no extra probe before the real
    // request.
    ASSERT_EQ(server.requests().size(), 1u);
    // curl writes the Host line itself from the URL, so the expected text inserts it after the
    // request line, followed by the case's own lines.
    const std::string expected =
        c.method + " /general/pdv/?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
        "\r\n" + c.expectedAfterHost;
    EXPECT_EQ(server.requests()[0], expected);
}

// 3 * 1024 * 1024 / 2 = 1572864 bytes, so the BigPostHasNoExpect case expects "Content-Length:
// 1572864".
const std::string kBigBody(3 * 1024 * 1024 / 2, 'x');

// Each case fixes header order and shows when Content-Length appears. The PostRestBlock body is
// the 14 JSON characters plus CR LF, giving 16. PUT with an empty body still sends a length of 0,
// while GET and DELETE without a body send none.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"GetWithoutHeaders", "GET", {}, "", "\r\n"},
        // The REST layer's fixed block, in its order, then extra headers; body with CR LF kept.
        WireCase{"PostRestBlock",
                 "POST",
                 {{"Authorization", "Bearer abc"},
                  {"Accept", "*/*"},
                  {"Content-Type", "application/json"},
                  {"Accept-Encoding", "gzip"},
                  {"canal-token", "0123"},
                  {"empresa-id", "7"}},
                 "{\"origem\":\"D\"}\r\n",
                 "Authorization: Bearer abc\r\nAccept: */*\r\nContent-Type: application/json\r\n"
                 "Accept-Encoding: gzip\r\ncanal-token: 0123\r\nempresa-id: 7\r\nContent-Length: 16\r\n\r\n"
                 "{\"origem\":\"D\"}\r\n"},
        // No curl default Content-Type for a body the caller did not type.
        WireCase{"PatchBodyWithoutContentType",
                 "PATCH",
                 {{"z", "1"}, {"a", "2"}},
                 "abc",
                 "z: 1\r\na: 2\r\nContent-Length: 3\r\n\r\nabc"},
        WireCase{"PutWithoutBodySendsZeroLength",
                 "PUT",
                 {{"wb-signature", "s"}, {"data-auth", "d"}},
                 "",
                 "wb-signature: s\r\ndata-auth: d\r\nContent-Length: 0\r\n\r\n"},
        WireCase{"DeleteWithoutBody", "DELETE", {{"pdv-token", "t"}}, "", "pdv-token: t\r\n\r\n"},
        WireCase{"EmptyValueIsSentNotDropped",
                 "GET",
                 {{"X-Empty", ""}, {"X-Next", "v"}},
                 "",
                 "X-Empty:\r\nX-Next: v\r\n\r\n"},
        // Above curl's threshold for "Expect: 100-continue": still no Expect line.
        WireCase{"BigPostHasNoExpect",
                 "POST",
                 {{"Content-Type", "text/plain"}},
                 kBigBody,
                 "Content-Type: text/plain\r\nContent-Length: " + std::to_string(kBigBody.size()) +
                     "\r\n\r\n" + kBigBody}),
    [](const auto& info) { return info.param.name; });

// Every case carries a control character, a colon or blank in a name, an empty name or a bad
// method, and each must be refused with status 0 before any connection is opened.
TEST(HttpRefusal, MalformedRequestsAreRefusedBeforeAnythingIsSent) {
    RawHttpServer server({kOkReply});
    const std::vector<std::pair<std::string, Request>> cases = {
        {"CR in value", req("GET", server.baseUrl(), {{"X-A", "a\r\nX-Injected: 1"}})},
        {"LF in value", req("GET", server.baseUrl(), {{"X-A", "a\nb"}})},
        {"NUL in value", req("GET", server.baseUrl(), {{"X-A", std::string("a\0b", 3)}})},
        {"CR in name", req("GET", server.baseUrl(), {{"X-A\r\nX-B", "1"}})},
        {"colon in name", req("GET", server.baseUrl(), {{"X-A: b", "1"}})},
        {"empty name", req("GET", server.baseUrl(), {{"", "1"}})},
        {"method with blank", req("GET / HTTP/1.0\r\n", server.baseUrl(), {})},
        {"empty method", req("", server.baseUrl(), {})},
    };
    for (const auto& [name, request] : cases) {
        Response response = perform(request);
        EXPECT_FALSE(response.transportOk()) << name;
        EXPECT_EQ(response.status, 0) << name;
        EXPECT_FALSE(response.error.empty()) << name;
        // Only the first case's value contains "Injected". The error text must describe the
        // refusal without echoing that value.
        EXPECT_EQ(response.error.find("Injected"), std::string::npos)
            << "the value leaked into the error: " << name;
    }
    // Zero connections over all eight cases shows the checks run before curl connects.
    EXPECT_EQ(server.connections(), 0);
}

// ---- replies -----------------------------------------------------------------------------------

TEST(HttpReply, KeepsReplyHeadersInOrderAndFindsThemIgnoringCase) {
    // The extra spaces around "gzip" are in the reply on purpose, and the expected headers show
    // that they are trimmed.
    RawHttpServer server(
        {"HTTP/1.1 201 Created\r\nZ-Last: 1\r\nContent-Encoding:  gzip \r\nA-First: two words\r\n"
         "Content-Length: 3\r\n\r\nabc"});
    Response response = perform(req("GET", server.baseUrl()));
    ASSERT_TRUE(response.transportOk()) << response.error;
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "abc");
    // The headers keep the order the server sent them in and are not sorted or merged.
    EXPECT_THAT(response.headers, ElementsAre(Pair("Z-Last", "1"), Pair("Content-Encoding", "gzip"),
                                              Pair("A-First", "two words"), Pair("Content-Length", "3")));
    EXPECT_EQ(response.header("content-encoding"), "gzip");
    // An absent header gives an empty string, not an error.
    EXPECT_EQ(response.header("X-Missing"), "");
}

TEST(HttpReply, StatusAndBodyComeBackAsTheServerSentThem) {
    SampleBackOffice backOffice;
    // The route replies with the status taken from its path and echoes it in the JSON, except that
    // 204 gets an empty body.
    backOffice.addJsonRoute("GET", R"(/status/(\d+))", [](const httplib::Request& req) {
        int status = std::stoi(req.matches[1]);
        return SampleBackOffice::JsonReply{
            status, status == 204 ? "" : "{\"status\":" + std::to_string(status) + "}"};
    });
    backOffice.start();
    for (int status : {200, 201, 204, 207, 208, 301, 400, 401, 404, 500, 503}) {
        Response response = perform(req("GET", backOffice.baseUrl() + "status/" + std::to_string(status)));
        ASSERT_TRUE(response.transportOk()) << status << ": " << response.error;
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, status == 204 ? "" : "{\"status\":" + std::to_string(status) + "}");
        // Only 200 to 299 count as success, so 207 and 208 pass while 301 does not. The 301 is not
        // followed because followRedirects is off by default.
        EXPECT_EQ(response.isSuccess(), status >= 200 && status <= 299) << status;
    }
}

TEST(HttpReply, GzipBodyIsHandedOverUndecoded) {
    SampleBackOffice backOffice;
    backOffice.start();
    const std::string original = readFile(backOffice.dataDir() / "files" / "leia-me.txt");
    // A non-empty original keeps an empty body from matching trivially.
    ASSERT_FALSE(original.empty());

    Response response =
        perform(req("GET", backOffice.baseUrl() + "files/leia-me.txt", {{"Accept-Encoding", "gzip"}}));

    ASSERT_TRUE(response.isSuccess()) << response.error;
    EXPECT_EQ(response.header("Content-Encoding"), "gzip");
    ASSERT_TRUE(isGzip(response.body));
    EXPECT_EQ(gunzip(response.body), original);
}

TEST(HttpReply, RedirectsAreFollowedOnlyWhenAsked) {
    // The plain call uses the first 302. The following call uses the second 302 and then the 200,
    // which gives three requests in all.
    RawHttpServer server({"HTTP/1.1 302 Found\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n",
                          "HTTP/1.1 302 Found\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n", kOkReply});
    Response plain = perform(req("GET", server.baseUrl() + "first"));
    EXPECT_EQ(plain.status, 302);
    EXPECT_EQ(plain.header("Location"), "/other");

    Request follow = req("GET", server.baseUrl() + "first");
    follow.followRedirects = true;
    Response followed = perform(follow);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "ok");
    // Only the final reply's headers are kept.
    EXPECT_EQ(followed.header("Location"), "");
    ASSERT_EQ(server.requests().size(), 3u);
    // The followed request goes to the Location path on the same server.
    EXPECT_EQ(server.requests()[2].substr(0, 16), "GET /other HTTP/");
}

// ---- transport failures ------------------------------------------------------------------------

TEST(HttpTransport, ClosedPortGivesStatusZeroAndACurlError) {
    ClosedPort closed;
    // Nothing accepts connections on this port, so curl reports that it could not connect rather
    // than a timeout.
    Response response = perform(req("GET", "http://127.0.0.1:" + std::to_string(closed.port()) + "/x"));
    EXPECT_FALSE(response.transportOk());
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.curlCode, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(response.error.empty());
}

TEST(HttpTransport, ConnectionCutInTheBodyIsATransportFailure) {
    SampleBackOffice backOffice;
    backOffice.start();
    // dropNext cuts the connection partway through the body. The partial bytes are not handed
    // back, so the body is empty.
    backOffice.dropNext();
    Response response = perform(req("GET", backOffice.baseUrl() + "files/leia-me.txt"));
    EXPECT_FALSE(response.transportOk());
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.curlCode, CURLE_PARTIAL_FILE);
    EXPECT_TRUE(response.body.empty());

    // The thread's handle recovers for the next call.
    EXPECT_TRUE(perform(req("GET", backOffice.baseUrl() + "files/leia-me.txt")).isSuccess());
}

TEST(HttpTransport, OverallTimeOutEndsAStalledReply) {
    SampleBackOffice backOffice;
    backOffice.start();
    // The 5 s delay far exceeds the 100 ms limit set below, so the overall timeout must fire
    // first.
    backOffice.delayNext(std::chrono::seconds(5));
    Request request = req("GET", backOffice.baseUrl() + "files/leia-me.txt");
    request.timeoutMs = 100;
    Response response = perform(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.curlCode, CURLE_OPERATION_TIMEDOUT);
}

TEST(HttpTransport, MalformedUrlIsAnErrorNotACrash) {
    // The URLs are an unparsable one, an unsupported scheme and a file URL. Each must end with a
    // nonzero curl code and an error text.
    for (const std::string url : {"not a url", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        Response response = perform(req("GET", url));
        EXPECT_EQ(response.status, 0) << url;
        EXPECT_NE(response.curlCode, 0) << url;
        EXPECT_FALSE(response.error.empty()) << url;
    }
}

// ---- connections and threads -------------------------------------------------------------------

TEST(HttpConnections, OneThreadKeepsItsConnectionAlive) {
    RawHttpServer server({kOkReply, kOkReply, kOkReply});
    for (int i = 0; i < 3; ++i) {
        Request request = req(i == 1 ? "POST" : "GET", server.baseUrl() + "r" + std::to_string(i));
        request.body = i == 1 ? "body" : "";
        EXPECT_TRUE(perform(request).isSuccess()) << i;
    }
    EXPECT_EQ(server.requests().size(), 3u);
    // Three requests on one connection show that the thread's handle keeps the connection alive
    // across GET, POST and GET.
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpConnections, ThreadsSendAtTheSameTimeEachOnItsOwnConnection) {
    SampleBackOffice backOffice;
    backOffice.start();
    const std::string expected = readFile(backOffice.dataDir() / "files" / "leia-me.txt");
    // 6 threads making 15 calls each gives 90 requests. Each thread tags its requests with
    // X-Thread.
    constexpr int kThreads = 6;
    constexpr int kCalls = 15;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                Request request =
                    req("GET", backOffice.baseUrl() + "files/leia-me.txt", {{"X-Thread", std::to_string(t)}});
                Response response = perform(request);
                // Each thread writes only its own slot, so no counter is shared between threads.
                if (!response.isSuccess() || response.body != expected) ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_THAT(failures, ::testing::Each(0));

    std::map<std::string, std::set<std::uint64_t>> connectionsByThread;
    for (const auto& r : backOffice.requests()) {
        ASSERT_EQ(r.headers.size(), 2u);
        // The second recorded header is taken as the X-Thread tag, and the requests are grouped by
        // the connection id the server gave them.
        connectionsByThread[r.headers[1].second].insert(r.connection);
    }
    ASSERT_EQ(connectionsByThread.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [thread, connections] : connectionsByThread)
        EXPECT_EQ(connections.size(), 1u) << thread;
}

TEST(HttpConnections, AThreadReleasesItsHandleWhenAsked) {
    RawHttpServer server({kOkReply, kOkReply});
    // liveHandles counts handles across all threads, so the checks are made relative to the count
    // taken before this thread starts.
    const int before = liveHandles();
    std::thread([&] {
        EXPECT_TRUE(perform(req("GET", server.baseUrl() + "a")).isSuccess());
        EXPECT_EQ(liveHandles(), before + 1);
        releaseThreadHandle();
        EXPECT_EQ(liveHandles(), before);
        // With no handle held, the second release must change nothing. The next check sees only
        // the new handle.
        releaseThreadHandle();  // nothing left to release
        // The next request makes a new handle, on a new connection.
        EXPECT_TRUE(perform(req("GET", server.baseUrl() + "b")).isSuccess());
        EXPECT_EQ(liveHandles(), before + 1);
        releaseThreadHandle();
    }).join();
    EXPECT_EQ(liveHandles(), before);
    // Two connections show that the released handle's connection was not reused.
    EXPECT_EQ(server.connections(), 2);
}

TEST(HttpConnections, AStopBeforeTheStartSendsNothing) {
    RawHttpServer server({kOkReply});
    Request request = req("GET", server.baseUrl() + "x");
    // A progress callback that returns false aborts before any connection is made, and curl
    // reports it as aborted by callback.
    request.progress = [](int64_t, int64_t) { return false; };
    Response response = perform(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.curlCode, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(server.connections(), 0);
}

// ---- downloads ---------------------------------------------------------------------------------

TEST(HttpDownload, WritesTheBodyToTheTargetAndLeavesNoTemporaryFile) {
    SampleBackOffice backOffice;
    backOffice.start();
    TempFolder folder;
    const fs::path target = folder.path() / "leia-me.txt";
    // The stale content must be replaced by the downloaded file, not appended to.
    writeFile(target, "old content");

    Response response = download(req("GET", backOffice.baseUrl() + "files/leia-me.txt"), target);

    ASSERT_TRUE(response.isSuccess()) << response.error;
    // The body is written to the file, not kept in memory.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(readFile(target), readFile(backOffice.dataDir() / "files" / "leia-me.txt"));
    EXPECT_THAT(filesIn(folder.path()), ElementsAre("leia-me.txt"));
}

TEST(HttpDownload, AFailedDownloadLeavesTheTargetUntouched) {
    SampleBackOffice backOffice;
    backOffice.start();
    ClosedPort closed;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string url;
    };
    // The cases are an error status, a server failure, a reply cut off in the body and a refused
    // connection. arrange sets up the server's next reply before each download.
    const std::vector<Case> cases = {
        {"not found", [] {}, backOffice.baseUrl() + "files/nada.txt"},
        {"server error", [&] { backOffice.failNext(500, "{\"msg\":\"erro\"}"); },
         backOffice.baseUrl() + "files/leia-me.txt"},
        {"cut in the body", [&] { backOffice.dropNext(); }, backOffice.baseUrl() + "files/leia-me.txt"},
        {"closed port", [] {}, "http://127.0.0.1:" + std::to_string(closed.port()) + "/files/leia-me.txt"},
    };
    for (const Case& c : cases) {
        // Each case runs twice, once with an existing target that must survive unchanged and once
        // with no target, where no file may be created.
        for (bool targetExists : {true, false}) {
            TempFolder folder;
            const fs::path target = folder.path() / "leia-me.txt";
            if (targetExists) writeFile(target, "old content");
            c.arrange();

            Response response = download(req("GET", c.url), target);

            EXPECT_FALSE(response.isSuccess()) << c.name;
            // An error reply keeps its text for the caller's message; nothing else is kept.
            if (response.status >= 300) {
                EXPECT_FALSE(response.body.empty()) << c.name;
            } else {
                EXPECT_TRUE(response.body.empty()) << c.name;
            }
            if (targetExists) {
                EXPECT_EQ(readFile(target), "old content") << c.name;
                EXPECT_THAT(filesIn(folder.path()), ElementsAre("leia-me.txt")) << c.name;
            } else {
                EXPECT_TRUE(filesIn(folder.path()).empty()) << c.name;
            }
        }
    }
}

TEST(HttpDownload, MissingFolderIsAnErrorAndNothingIsSent) {
    RawHttpServer server({kOkReply});
    TempFolder folder;
    // The missing parent folder is detected before connecting, so the server sees no connection.
    Response response = download(req("GET", server.baseUrl()), folder.path() / "missing" / "file.txt");
    EXPECT_FALSE(response.isSuccess());
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(server.connections(), 0);
}

// ---- TLS ---------------------------------------------------------------------------------------

TEST(HttpTls, PeerIsVerifiedAndAnExtraCaFileIsTrusted) {
    TempFolder folder;
    // The server's certificate is signed by a CA that the system does not trust, so the first call
    // must fail verification.
    pdv::test::TlsServer server(folder.path());

    // "Connection: close" so that the server need not wait out its keep-alive time when it stops.
    Request request = req("GET", server.baseUrl() + "ping", {{"Connection", "close"}});
    Response untrusted = perform(request);
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_EQ(untrusted.curlCode, CURLE_PEER_FAILED_VERIFICATION) << untrusted.error;

    // caFile adds trust in this CA for this request only, and the same request then succeeds.
    request.caFile = server.caFile().string();
    Response trusted = perform(request);
    ASSERT_TRUE(trusted.isSuccess()) << trusted.error;
    EXPECT_EQ(trusted.body, "pong");
}

// What may carry what TLS protects: https anywhere, plain http only to this machine.
// Without libcurl a request fails naming it and nothing crashes; once it is back, requests work.
TEST(HttpLibrary, AMissingLibcurlIsAFailureThatNamesIt) {
    RawHttpServer server({kOkReply});
    {
        // Inside this scope the curl library cannot be loaded, so the error names its soname.
        // download creates no file, and isSecureOrLoopback throws, because it depends on libcurl
        // as well.
        pdv::test::MissingLibrary missing(curlLibrary());
        const Response r = perform(req("GET", server.baseUrl()));
        EXPECT_FALSE(r.transportOk());
        EXPECT_THAT(r.error, ::testing::HasSubstr(missing.soname()));
        TempFolder folder;
        EXPECT_THAT(download(req("GET", server.baseUrl()), folder.path() / "f").error,
                    ::testing::HasSubstr(missing.soname()));
        EXPECT_TRUE(filesIn(folder.path()).empty());
        EXPECT_THROW(isSecureOrLoopback("https://example.com/"), loader::LibraryUnavailable);
    }
    // After the scope ends, libcurl loads again and the same request succeeds.
    EXPECT_EQ(perform(req("GET", server.baseUrl())).body, "ok");
}

TEST(HttpUrl, SecureOrLoopbackOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://nfe.fazenda.sp.gov.br/ws/", true},
        {"HTTPS://NFE.FAZENDA.SP.GOV.BR/ws", true},
        {"http://127.0.0.1:8799/sefaz/", true},
        {"http://LOCALHOST/sefaz/", true},
        {"http://[::1]:8080/", true},
        {"http://nfe.fazenda.sp.gov.br/ws/", false},
        {"http://127.0.0.2/", false},
        {"http://127.0.0.1.example/", false},
        {"http://localhost.example/", false},
        {"http://127.0.0.1@sefaz.example/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/sefaz/", false},
        {"", false},
        {std::string("http://127.0.0.1\0.example/", 26), false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(isSecureOrLoopback(url), ok) << url;
}

}  // namespace
}  // namespace pdv::platform::http
