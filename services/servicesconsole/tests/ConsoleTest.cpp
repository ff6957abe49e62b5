// The console as operators and test harnesses meet it: a real host (this process, with the
// sample library and a plug-in whose methods throw) serves its console on a loopback port or a
// Unix socket, and real HTTP and WebSocket clients drive it from other threads while the test's
// thread, the dispatcher thread, pumps or on purpose does not.
#include <ZAMUnified/Console.h>
#include <ZAMUnified/ServiceFactory.h>
#include <ZAMUnified/UnifiedFactory.h>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "support/Deadline.h"
#include "support/LogCapture.h"
#include "support/PluginFolder.h"

namespace {

using namespace ZAMUnified;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Headers = std::map<std::string, std::string>;

const char* const kToken = "0123456789abcdef0123456789abcdef";

using Reply = http::response<http::string_body>;  // status 0: closed without an answer

std::string said(const Reply& reply) {
    return std::to_string(reply.result_int()) + " " + reply.body();
}

// A blocking read or write that the console never answers fails at the deadline instead of
// hanging the run.
template <class Socket>
void boundWaits(Socket& socket) {
    timeval limit{sftest::kDeadline.count() / 1000, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

http::request<http::string_body> request(const std::string& method, const std::string& target,
                                         const std::string& body, const Headers& headers) {
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    for (const auto& [name, value] : headers) {
        request.set(name, value);
    }
    request.body() = body;
    request.prepare_payload();
    return request;
}

// Sends one request and reads one answer, with blocking Beast clients.
template <class Protocol>
Reply exchange(const typename Protocol::endpoint& where,
               const http::request<http::string_body>& request) {
    asio::io_context io;
    beast::basic_stream<Protocol> stream(io);
    stream.connect(where);
    boundWaits(stream.socket());
    beast::error_code error;
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    Reply reply;
    http::read(stream, buffer, reply, error);
    return error ? Reply(http::status::unknown, 11) : reply;
}

// Runs `call` on another thread, pumping the factory's dispatcher on this one until it is done.
template <class Call>
auto whilePumping(Call call) -> decltype(call()) {
    auto result = std::async(std::launch::async, call);
    (void)sftest::eventually([&] {
        ServiceFactory::getInstance()->pumpAllDispatcherTasks();
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    return result.get();
}

class ConsoleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        setenv("ZAM_RESOURCES_DIR", SC_RESOURCES_DIR, 1);
        factory().resetDispatcherThread();
        // A plug-in whose methods throw, known through its manifest.
        ASSERT_TRUE(factory().addLibraryManifest(plugins_.add(
            "abacus",
            "<library><name>Abacus</name><path>Abacus</path><services>"
            "<service name='ZAMUnified::AbacusService' id='9100'/></services></library>",
            SC_ABACUS_PLUGIN, "Abacus")));
    }
    void SetUp() override {
        factory().resetDispatcherThread();
        start({});
    }
    void TearDown() override { stopConsole(); }

    static ServiceFactory& factory() { return *ServiceFactory::getInstance(); }

    // Starts the console on a loopback port with the test's token.
    void start(ConsoleOptions options) {
        stopConsole();
        options.endpoint = "tcp:127.0.0.1:0";
        options.token = kToken;
        options.program = "console host";
        endpoint_ = startConsole(factory(), options);
        port_ = endpoint_.substr(endpoint_.rfind(':') + 1);
        where_ = {asio::ip::make_address("127.0.0.1"),
                  static_cast<unsigned short>(std::stoul(port_))};
    }

    Headers headers(Headers extra = {}) {
        extra.emplace("Host", "127.0.0.1:" + port_);
        extra.emplace("Authorization", std::string("Bearer ") + kToken);
        return extra;
    }
    // A request with the token, while nobody pumps (send) or while this thread pumps (call).
    Reply send(const std::string& method, const std::string& target, const std::string& body = "",
               Headers extra = {}) {
        return exchange<tcp>(where_, request(method, target, body, headers(std::move(extra))));
    }
    Reply call(const std::string& method, const std::string& target, const std::string& body = "",
               Headers extra = {}) {
        return whilePumping([=] { return send(method, target, body, extra); });
    }
    // Runs a line and answers its JSON value's text.
    std::string run(const std::string& line) {
        Reply reply = call("POST", "/v1/run", nlohmann::json{{"line", line}}.dump());
        return nlohmann::json::parse(reply.body()).value("text", reply.body());
    }

    inline static const sftest::PluginFolder plugins_;
    inline static const fs::path root_ = plugins_.root();
    std::string endpoint_, port_;
    tcp::endpoint where_;
};

// The bodies of describe, services, libraries, authenticators/ID and objects are the text layer's
// JSON, and svcsh --connect prints them exactly as a local shell does (ShellConsoleTest); here are
// the statuses and what the console alone answers.
TEST_F(ConsoleTest, EveryEndpointAnswersWithTheStatusAndJsonOfTheTextLayerAndNoSecretIsLogged) {
    // "METHOD TARGET [BODY] => STATUS ANSWER": the whole body, its start, or a part of it after
    // "...".
    sftest::LogCapture log({"services-console", "services-dispatcher", "unified-factory"},
                           ZAMLOG_LEVEL_TRACE);
    const char* const rows[] = {
        R"j(POST /v1/run {"line":"HelloWorldService/Secret(\"hunter2\")"} => 200 {"request":"HelloWorldService/Secret(********)","ok":true,"type":"void","text":"","value":null})j",
        R"j(POST /v1/run {"line":"HelloWorldService/add(a=2, b=3)"} => 200 {"request":"HelloWorldService/add(a=2, b=3)","ok":true,"type":"int","text":"5","value":5})j",
        R"j(POST /v1/run {"line":"HelloWorldService/add(a=2"} => 400 {"request":"HelloWorldService/add(a=2","ok":false,"error":"syntax error at)j",
        R"j(POST /v1/run {"line":"HelloWorldService/Nothing"} => 422 {"request":"HelloWorldService/Nothing","ok":false,"error":)j",
        R"j(POST /v1/run {"line":"ZAMUnified::AbacusService/divide(a=1, b=0)"} => 500 ...,"ok":false,"error":"exception std::domain_error: division by zero"})j",
        R"j(POST /v1/run not json => 400 {"ok":false,"error":"the body is not JSON; send {\"line\": \"...\"}"})j",
        R"j(POST /v1/run {"line":7} => 400 {"ok":false,"error":"the body needs a string \"line\", such as {\"line\": \"HelloWorldService/Greeting\"}"})j",
        R"j(GET /v1/run => 405 {"ok":false,"error":"GET is not allowed on /v1/run; use POST"})j",
        R"j(GET /v1/nothing => 404 {"ok":false,"error":"no such resource: /v1/nothing"})j",
        R"j(GET /v1/describe => 400 {"ok":false,"error":"describe needs a path, such as /v1/describe?path=HelloWorldService"})j",
        R"j(GET /v1/describe?path=%ZZ => 400 {"ok":false,"error":"the target has a '%' not followed by two hex digits"})j",
        R"j(GET /v1/authenticators/NOBODY => 404 {"ok":false,"error":"no authenticator is named \"NOBODY\""})j",
        R"j(POST /v1/featuresets/42876/start => 200 {"id":42876,"provisioned":true,"started":true})j",
        R"j(GET /v1/featuresets/x => 400 {"ok":false,"error":"a feature set id is a number, not \"x\""})j",
        R"j(GET /v1/featuresets/77 => 404 {"ok":false,"error":"no feature set has id 77: none is registered and no library record lists it"})j",
        R"j(GET /v1/authenticators => 200 ...{"id":1801,"name":"HELLOWORLD","displayName":"Hello World Sign-In"})j",
        R"j(GET /v1/featuresets => 200 [{"id":42876,"provisioned":true,"started":true}])j",
        R"j(GET /v1/monitor => 200 {"objectsAlive":{"count":)j",
        R"j(GET /v1/stats => 200 {"dispatcher":{"queued":)j",
        R"j(GET /v1/status => 200 ...,"program":"console host","endpoint":"tcp:127.0.0.1:)j",
    };
    for (const std::string row : rows) {
        SCOPED_TRACE(row);
        const std::size_t arrow = row.find(" => ");
        const std::size_t target = row.find(' ') + 1;
        const std::size_t body = std::min(row.find(' ', target), arrow);
        Reply reply = call(row.substr(0, target - 1), row.substr(target, body - target),
                           body == arrow ? "" : row.substr(body + 1, arrow - body - 1));
        EXPECT_EQ(row.substr(arrow + 4, 3), std::to_string(reply.result_int()));
        EXPECT_EQ("application/json", reply["Content-Type"]);
        const std::string answer = row.substr(arrow + 8);
        if (answer.compare(0, 3, "...") == 0) {
            EXPECT_NE(std::string::npos, reply.body().find(answer.substr(3))) << reply.body();
        } else if (answer.back() == '}' || answer.back() == ']') {
            EXPECT_EQ(answer, reply.body());
        } else {
            EXPECT_EQ(0u, reply.body().find(answer)) << reply.body();
        }
    }
    // The host kept serving after the plug-in threw (the rows after it), and a written secret
    // never reaches the log.
    EXPECT_EQ("********", run("HelloWorldService/Secret"));
    for (const std::string& message : log.messages()) {
        EXPECT_EQ(std::string::npos, message.find("hunter2")) << message;
    }
}

TEST_F(ConsoleTest, OnlyTheTokenOrItsCookieFromThisConsolesOriginGetsIn) {
    const std::string host = "127.0.0.1:" + port_;
    const std::string bearer = std::string("Bearer ") + kToken;
    const std::string unauthorised =
        R"j(401 {"ok":false,"error":"the console needs its token: send \"Authorization: Bearer TOKEN\", or open /login?token=TOKEN in a browser; the token is in the discovery file"})j";
    // Headers, target, and the answer: the status, a space, the body.
    const std::tuple<Headers, const char*, std::string> cases[] = {
        {{{"Host", host}}, "/v1/status", unauthorised},
        {{{"Host", host}, {"Authorization", "Bearer 0123456789abcdef0123456789abcdeX"}},
         "/v1/status",
         unauthorised},
        {{{"Host", host}, {"Authorization", bearer + "0"}}, "/v1/status", unauthorised},
        {{{"Host", "evil.example:" + port_}, {"Authorization", bearer}},
         "/v1/status",
         R"j(403 {"ok":false,"error":"the Host header does not name this console"})j"},
        {{{"Host", host}, {"Origin", "http://evil.example"}, {"Authorization", bearer}},
         "/v1/status",
         R"j(403 {"ok":false,"error":"requests from other origins are refused"})j"},
        {{{"Host", host}, {"Cookie", "sf_console_session=forged"}}, "/", unauthorised},
        {{{"Host", host}},
         "/login?token=wrong",
         R"j(401 {"ok":false,"error":"the login link's token is not this console's; take the link from the discovery file or the host's log"})j"},
    };
    auto get = [&](const std::string& target, const Headers& headers) {
        return exchange<tcp>(where_, request("GET", target, "", headers));
    };
    for (const auto& [headers, target, answer] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(answer, said(get(target, headers)));
    }

    // The one-time link: the token is exchanged for a cookie no script can read and no other
    // site sends, and the address bar loses the token.
    Reply login = get(std::string("/login?token=") + kToken, {{"Host", host}});
    ASSERT_EQ(303, login.result_int());
    EXPECT_EQ("/", login["Location"]);
    const std::string cookie(login["Set-Cookie"]);
    EXPECT_NE(std::string::npos, cookie.find("; HttpOnly; SameSite=Strict; Path=/")) << cookie;
    Reply page = get("/", {{"Host", host},
                           {"Cookie", "a=b; " + cookie.substr(0, cookie.find(';'))},
                           {"Origin", "http://" + host}});
    EXPECT_EQ(200, page.result_int());
    EXPECT_EQ("text/html; charset=utf-8", page["Content-Type"]);
    EXPECT_EQ(0u, page["Content-Security-Policy"].find("default-src 'self'; "));
    EXPECT_NE(std::string::npos, page.body().find("console.js"));
}

TEST_F(ConsoleTest, LimitsAnswerClearlyAndCloseIdleAndSlowClientsAndAStalledHostAnswers504) {
    ConsoleOptions options;
    options.limits.bodyBytes = 64;
    options.limits.headerBytes = 512;
    options.limits.connections = 2;
    options.limits.idle = std::chrono::milliseconds(300);
    options.requestTimeout = std::chrono::milliseconds(200);
    start(options);
    run("HelloWorldService/Greeting(\"before\")");  // loads the library
    // Nobody pumps while the console waits.
    EXPECT_EQ(
        R"j(504 {"ok":false,"error":"the host has not run the request within 200 ms"})j",
        said(send("POST", "/v1/run", R"j({"line":"HelloWorldService/Greeting(\"late\")"})j")));
    EXPECT_EQ(200, send("GET", "/v1/status").result_int()) << "status needs no dispatcher";
    factory().pumpAllDispatcherTasks();
    EXPECT_EQ("before", run("HelloWorldService/Greeting"));

    EXPECT_EQ(R"j(413 {"ok":false,"error":"the body exceeds 64 bytes"})j",
              said(call("POST", "/v1/run", std::string(100, ' '))));
    EXPECT_EQ(R"j(431 {"ok":false,"error":"the request line and headers exceed 512 bytes"})j",
              said(call("GET", "/v1/status", "", {{"X-Filler", std::string(600, 'x')}})));

    // Two idle connections fill the console; a third is told to come back, then the idle ones
    // are closed and a new one gets in.
    asio::io_context io;
    tcp::socket first(io), second(io);
    first.connect(where_);
    second.connect(where_);
    ASSERT_TRUE(sftest::eventually([&] { return call("GET", "/v1/status").result_int() == 503; }));
    EXPECT_EQ(
        R"j(503 {"ok":false,"error":"the console serves at most 2 connections at once; try again later"})j",
        said(call("GET", "/v1/status")));
    // A client that trickles its request is closed like one that sends nothing.
    boundWaits(first);
    asio::write(first, asio::buffer(std::string("GET /v1/status HTTP/1.1\r\n")));
    char byte = 0;
    beast::error_code error;
    first.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(asio::error::eof, error);
    EXPECT_TRUE(sftest::eventually([&] { return call("GET", "/v1/status").result_int() == 200; }));
}

// A call whose client left runs once, and stopping waits for calls in flight; a second console
// is refused, and a stopped one leaves nothing behind in its folder.
TEST_F(ConsoleTest, ACallRunsOnceWhateverItsClientDoesAndAStoppedConsoleLeavesNothingBehind) {
    const std::string before = run("HelloWorldService/GreetedNames");
    {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(where_);
        http::write(socket,
                    request("POST", "/v1/run",
                            R"j({"line":"HelloWorldService/sayHello(\"Once\")"})j", headers()));
    }  // gone before the host pumps
    auto queued = [] {
        return factory().getUnifiedFactory()->getServicesDispatcher()->getQueueSize();
    };
    ASSERT_TRUE(sftest::eventually([&] { return queued() >= 1; }));
    // Another call in flight when the console stops: stopping on the dispatcher thread pumps it.
    auto inFlight = std::async(std::launch::async, [this] {
        return send("POST", "/v1/run", R"j({"line":"HelloWorldService/sayHello(\"Twice\")"})j");
    });
    ASSERT_TRUE(sftest::eventually([&] { return queued() >= 2; }));
    stopConsole();
    inFlight.get();
    EXPECT_EQ("", consoleEndpoint());
    start({});
    EXPECT_EQ(before.empty() ? "Once|Twice" : before + "|Once|Twice",
              run("HelloWorldService/GreetedNames"));

    // What start refuses with, and of which kind.
    auto refusal = [](const std::string& endpoint) -> std::string {
        ConsoleOptions options;
        options.endpoint = endpoint;
        try {
            startConsole(factory(), options);
            return "started";
        } catch (const std::invalid_argument& error) {
            return std::string("invalid argument: ") + error.what();
        } catch (const std::runtime_error& error) {
            return std::string("runtime error: ") + error.what();
        }
    };
    EXPECT_EQ("runtime error: a console is already running in this process, at " + endpoint_ +
                  "; stop it before starting another",
              refusal("unix"));
    stopConsole();
    EXPECT_EQ(
        "invalid argument: the console listens on loopback addresses only unless allowRemote is "
        "set; \"0.0.0.0\" is not one",
        refusal("tcp:0.0.0.0:0"));
    EXPECT_EQ(
        "invalid argument: the endpoint \"http://localhost\" is not unix, unix:PATH or "
        "tcp:HOST:PORT",
        refusal("http://localhost"));

    // The default: a private socket in a private folder, found through a private file.
    const std::string endpoint = startConsole(factory(), {});
    const std::string folder = root_.string() + "/servicesframework";
    const std::string discovery = folder + "/console-" + std::to_string(getpid()) + ".json";
    const std::string socket = folder + "/console-" + std::to_string(getpid()) + ".sock";
    EXPECT_EQ("unix:" + socket, endpoint);
    struct stat status {};
    for (const auto& [path, mode] :
         std::map<std::string, mode_t>{{folder, 0700}, {socket, 0600}, {discovery, 0600}}) {
        ASSERT_EQ(0, stat(path.c_str(), &status)) << path;
        EXPECT_EQ(mode, status.st_mode & 0777) << path;
    }
    const auto file = nlohmann::json::parse(std::ifstream(discovery));
    EXPECT_EQ(endpoint, file["endpoint"]);
    EXPECT_EQ(consoleToken(), file["token"]);
    EXPECT_EQ(32u, consoleToken().size());
    ASSERT_EQ(1u, findConsoles().size());
    EXPECT_EQ(getpid(), findConsoles()[0].pid);
    const Headers local = {{"Host", "localhost"}, {"Authorization", "Bearer " + consoleToken()}};
    EXPECT_EQ(200, whilePumping([&] {
                       return exchange<asio::local::stream_protocol>(
                           socket, request("GET", "/v1/services", "", local));
                   }).result_int());
    stopConsole();
    EXPECT_FALSE(fs::exists(discovery));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_TRUE(findConsoles().empty());

    // Discovery files go to the runtime folder, else to a private one in /tmp.
    const std::string fallback = "/tmp/servicesframework-" + std::to_string(geteuid());
    setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_EQ("/run/user/7/servicesframework", consoleDiscoveryFolder());
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(fallback, consoleDiscoveryFolder());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(fallback, consoleDiscoveryFolder());
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
}

TEST_F(ConsoleTest, AWebSocketWatchesChangesOthersCauseAndPushesStatistics) {
    ConsoleOptions options;
    options.limits.watchesPerConnection = 1;
    options.limits.messageBytes = 256;
    start(options);
    EXPECT_EQ("5", run("HelloWorldService/add(a=2, b=3)"));
    asio::io_context io;
    websocket::stream<tcp::socket> socket(io);
    socket.next_layer().connect(where_);
    boundWaits(socket.next_layer());
    socket.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.set(http::field::authorization, std::string("Bearer ") + kToken);
    }));
    socket.handshake("127.0.0.1:" + port_, "/v1/socket");
    auto next = [&] {
        beast::flat_buffer buffer;
        socket.read(buffer);
        return beast::buffers_to_string(buffer.data());
    };
    auto exchangeText = [&](const std::string& text) {
        return whilePumping([&] {
            socket.write(asio::buffer(text));
            return next();
        });
    };
    // "SENT => ANSWER"
    const char* const exchanges[] = {
        R"j({"id":1,"op":"watch","path":"HelloWorldService/Greeting","label":"g"} => {"id":1,"status":200,"body":{"ok":true,"watch":"g"}})j",
        R"j({"id":2,"op":"watch","path":"HelloWorldService/Guests"} => {"id":2,"status":429,"body":{"ok":false,"error":"a connection may hold at most 1 watches"}})j",
        R"j([1 => {"id":null,"status":400,"body":{"ok":false,"error":"the message is not a JSON object"}})j",
    };
    for (const std::string row : exchanges) {
        EXPECT_EQ(row.substr(row.find(" => ") + 4), exchangeText(row.substr(0, row.find(" => "))));
    }
    // Another client changes the property; this one hears it.
    call("POST", "/v1/run", R"j({"line":"HelloWorldService/Greeting(\"Hi\")"})j");
    EXPECT_EQ("Hi", nlohmann::json::parse(next()).value("text", ""));
    EXPECT_EQ(R"j({"id":3,"status":200,"body":{"ok":true,"stats":true}})j",
              exchangeText(R"j({"id":3,"op":"stats","on":true})j"));
    EXPECT_EQ(0u, next().find(R"j({"event":"stats","stats":{"dispatcher":)j"));
    // A message over the limit closes the socket with "message too big".
    socket.write(asio::buffer(std::string(300, ' ')));
    beast::flat_buffer rest;
    beast::error_code error;
    while (!error) {
        socket.read(rest, error);
        rest.consume(rest.size());
    }
    EXPECT_EQ(websocket::error::closed, error);
    EXPECT_EQ(websocket::close_code::too_big, socket.reason().code);
    // Its watch ended with it: a change now reaches no one, and the host carries on.
    EXPECT_EQ("Bye",
              (run("HelloWorldService/Greeting(\"Bye\")"), run("HelloWorldService/Greeting")));
}

}  // namespace
