#include "tests/update/UpdateFixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string Checking = "Update: Checking internet connection...";
const std::string NoInternet = "Update: No access to the internet!";
const std::string Downloading = "Update: Downloading version file...";
const std::string DownloadFailed = "Update: Downloading version file failed!";
const std::string Analyzing = "Update: Analyzing version file...";
const std::string Refused = "Connection refused";
const QByteArray SameVersion = "Quorel_for_K415-7C;5.0.0.16;https://www.dravik.example/q\r\n";

std::string loopback(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

struct Network : UpdateFixture {
    void SetUp() override {
        UpdateFixture::SetUp();
        StorePreference(1);
    }
};

// ---- The internet probe ------------------------------------------------------------------------

// The probes are tried in order until one connects; each failure is reported with its reason.
TEST_F(Network, SecondProbeOnlyWhenTheFirstFails) {
    LoopbackHttpServer second;
    setup().endpoints.probeHosts = {http.address(), second.address()};
    serve(SameVersion);
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter(Checking),
                ElementsAre(Downloading, Analyzing, "Update: This is the latest version."));
    EXPECT_EQ(second.connections, 0);

    statuses.clear();
    today = 20260211;
    setup().endpoints.probeHosts = {loopback(ClosedLoopbackPort()), second.address()};
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter(Checking), ElementsAre("Update: Check internet: " + Refused, Downloading,
                                                     Analyzing, "Update: This is the latest version."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.connections == 1; }, 1000));
    EXPECT_TRUE(second.requestLines.empty()) << "the probe only connects";
}

// Without internet the question comes; only "Never connect to the internet again" is stored, and
// nothing is downloaded.
TEST_F(Network, NoInternetAsksWhetherToRetry) {
    const std::string closed = loopback(ClosedLoopbackPort());
    struct {
        std::vector<int> answers;
        std::string stored;
    } const cases[] = {{{100}, "1"}, {{101}, "0"}, {{Dialogs::TaskClosed}, "1"}};
    for (const auto& c : cases) {
        StorePreference(1);
        statuses.clear();
        dialogs.tasks.clear();
        setup().endpoints.probeHosts = {closed, closed};
        dialogs.taskAnswers.assign(c.answers.begin(), c.answers.end());
        check->CheckForUpdates();
        EXPECT_THAT(statusesAfter(Checking), ElementsAre("Update: Check internet: " + Refused,
                                                         "Update: Check internet: " + Refused, NoInternet));
        ASSERT_EQ(dialogs.tasks.size(), 1u);
        EXPECT_EQ(dialogs.tasks[0].caption, "Quorel: No access to the internet");
        EXPECT_EQ(dialogs.tasks[0].title, "Unable to connect to the internet.");
        EXPECT_EQ(dialogs.tasks[0].text, "Should we retry next time?");
        EXPECT_EQ(dialogs.tasks[0].icon, Dialogs::Icon::Warning);
        EXPECT_THAT(dialogs.tasks[0].buttons,
                    ElementsAre("Yes, retry", "Never connect to the internet again"));
        EXPECT_EQ(StoredPreference(), c.stored);
    }
    EXPECT_EQ(http.connections, 0);
}

// A probe address that does not connect within the time-out fails with the time it waited; so do
// a host name (no name server is asked) and an empty probe list.
TEST_F(Network, ProbeFailures) {
    const StalledLoopbackPort stalled;
    setup().timeouts.probeMs = 200;
    setup().endpoints.probeHosts = {stalled.address(), "www.dravik.example:53", "127.0.0.1:0", "[::1"};
    QElapsedTimer elapsed;
    elapsed.start();
    check->CheckForUpdates();
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_THAT(statusesAfter(Checking),
                ElementsAre("Update: Check internet: No connection within 200 ms",
                            "Update: Check internet: \"www.dravik.example:53\" is not an IP address",
                            "Update: Check internet: \"127.0.0.1:0\" has no valid port",
                            "Update: Check internet: \"[::1\" lacks the closing bracket", NoInternet));

    statuses.clear();
    setup().endpoints.probeHosts = {};
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter(Checking), ElementsAre(NoInternet));
}

struct ProbeHostCase {
    const char* text;
    const char* address; // empty: refused
    uint16_t port;
};

TEST(ProbeHost, AddressesWithAndWithoutPort) {
    const ProbeHostCase cases[] = {
        {"1.1.1.1", "1.1.1.1", 53},
        {"127.0.0.1:9", "127.0.0.1", 9},
        {" 127.0.0.1:9 ", "127.0.0.1", 9},
        {"::1", "::1", 53},
        {"[::1]:8053", "::1", 8053},
        {"[::1]", "::1", 53},
        {"localhost", "", 0},
        {"127.0.0.1:", "", 0},
        {"127.0.0.1:65536", "", 0},
        {"127.0.0.1:x", "", 0},
        {"", "", 0},
        {"[::1]x", "", 0},
        {"999.1.1.1", "", 0},
    };
    for (const ProbeHostCase& c : cases) {
        std::string error;
        const std::optional<ProbeTarget> target = ParseProbeHost(c.text, error);
        if (*c.address == '\0') {
            EXPECT_FALSE(target) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(target) << c.text << ": " << error;
        EXPECT_EQ(target->address, QHostAddress(QString::fromLatin1(c.address))) << c.text;
        EXPECT_EQ(target->port, c.port) << c.text;
    }
}

// ---- The download ------------------------------------------------------------------------------

// Any status but 200 fails with its code and text; the question that follows stores "never" only
// for "Never connect to the internet again".
TEST_F(Network, HttpErrorStatusAsksWhetherToRetry) {
    struct {
        int status;
        const char* reason;
        std::vector<int> answers;
        std::string stored;
    } const cases[] = {
        {404, "Not Found", {100}, "1"},
        {404, "Not Found", {101}, "0"},
        {500, "Internal Server Error", {}, "1"},
        {204, "No Content", {}, "1"},
    };
    for (const auto& c : cases) {
        StorePreference(1);
        statuses.clear();
        dialogs.tasks.clear();
        http.response.status = c.status;
        http.response.reason = c.reason;
        http.response.body = "<html>gone</html>";
        dialogs.taskAnswers.assign(c.answers.begin(), c.answers.end());
        check->CheckForUpdates();
        EXPECT_THAT(statusesAfter(Downloading),
                    ElementsAre("Update: Download file: Error " + std::to_string(c.status) + ": " + c.reason,
                                DownloadFailed));
        ASSERT_EQ(dialogs.tasks.size(), 1u);
        EXPECT_EQ(dialogs.tasks[0].caption, "Quorel: Internet connection failed");
        EXPECT_EQ(dialogs.tasks[0].title, "Unable to load the version file.");
        EXPECT_EQ(dialogs.tasks[0].text, "Should we retry next time?");
        EXPECT_EQ(dialogs.tasks[0].icon, Dialogs::Icon::Warning);
        EXPECT_THAT(dialogs.tasks[0].buttons,
                    ElementsAre("Yes, retry", "Never connect to the internet again"));
        EXPECT_EQ(StoredPreference(), c.stored);
    }
}

// A refusal with a large page (an error page of a web server, a redirect with a body) is reported
// by its status, whether its length is announced or only seen as the body arrives.
TEST_F(Network, StatusComesBeforeTheSizeLimit) {
    struct {
        int status;
        const char* reason;
        bool contentLength;
    } const cases[] = {
        {404, "Not Found", true},
        {404, "Not Found", false},
        {503, "Service Unavailable", true},
        {302, "Found", false},
    };
    for (const auto& c : cases) {
        StorePreference(1);
        statuses.clear();
        http.response.status = c.status;
        http.response.reason = c.reason;
        http.response.contentLength = c.contentLength;
        http.response.body = QByteArray(setup().maxManifestBytes + 4096, 'x');
        check->CheckForUpdates();
        EXPECT_THAT(statusesAfter(Downloading),
                    ElementsAre("Update: Download file: Error " + std::to_string(c.status) + ": " + c.reason,
                                DownloadFailed))
            << c.status << (c.contentLength ? " with its length" : " without length");
    }
}

// A redirect is not followed: it fails like any other status, and its target is never contacted.
TEST_F(Network, RedirectIsNotFollowed) {
    LoopbackHttpServer target;
    http.response.status = 301;
    http.response.reason = "Moved Permanently";
    http.response.extraHeaders = "Location: " + QByteArray::fromStdString(target.url()) + "\r\n";
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter(Downloading),
                ElementsAre("Update: Download file: Error 301: Moved Permanently", DownloadFailed));
    QTest::qWait(50);
    EXPECT_EQ(target.connections, 0);
}

// Time-outs: a server that accepts the request and never answers, and one whose connection never
// completes. Each fails after its own wait with a clear status.
TEST_F(Network, TimeOuts) {
    http.behaviour = LoopbackHttpServer::Behaviour::Silent;
    setup().timeouts.responseMs = 300;
    QElapsedTimer elapsed;
    elapsed.start();
    check->CheckForUpdates();
    EXPECT_GE(elapsed.elapsed(), 250); // timers may fire 5 % early
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_THAT(statusesAfter(Downloading),
                ElementsAre("Update: Download file: No response within 300 ms", DownloadFailed));
    EXPECT_EQ(http.requestLines.size(), 1u);

    const StalledLoopbackPort stalled;
    statuses.clear();
    setup().timeouts.connectMs = 300;
    setup().endpoints.manifestUrl = "http://" + stalled.address() + "/software-manifest.csv";
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter(Downloading),
                ElementsAre("Update: Download file: No connection within 300 ms", DownloadFailed));
}

// Once the request is out, the response time-out applies instead of the (here shorter) connection
// time-out: an answer that takes longer than the connection wait still arrives.
TEST_F(Network, AnswerWithinTheResponseTime) {
    setup().timeouts.connectMs = 100;
    setup().timeouts.responseMs = 600;
    http.response.delayMs = 250;
    serve(SameVersion);
    check->CheckForUpdates();
    EXPECT_EQ(statuses.back(), "Update: This is the latest version.");
}

// Download failures of other kinds, each with a clear status and no analysis.
TEST_F(Network, DownloadFailures) {
    struct {
        const char* name;
        std::function<void(Network&)> prepare;
        std::string message;
    } const cases[] = {
        {"closed port",
         [](Network& t) {
             t.setup().endpoints.manifestUrl = "http://" + loopback(ClosedLoopbackPort()) + "/m.csv";
         },
         Refused},
        {"binary file", [](Network& t) { t.serve(QByteArray("Quorel_for_K415-7C;5.0.0.16;\0\x01\x02", 32)); },
         "The version file is not a text file"},
        {"larger than the limit, with its length",
         [](Network& t) {
             t.setup().maxManifestBytes = 1000;
             t.serve(QByteArray(1001, 'x'));
         },
         "The version file is larger than 1000 bytes"},
        {"larger than the limit, without length",
         [](Network& t) {
             t.setup().maxManifestBytes = 1000;
             t.http.response.contentLength = false;
             t.serve(QByteArray(5000, 'x'));
         },
         "The version file is larger than 1000 bytes"},
        {"file address", [](Network& t) { t.setup().endpoints.manifestUrl = "file:///etc/passwd"; },
         "\"file:///etc/passwd\" is not an http or https address"},
        {"no address", [](Network& t) { t.setup().endpoints.manifestUrl = ""; },
         "\"\" is not an http or https address"},
    };
    for (const auto& c : cases) {
        statuses.clear();
        setup().maxManifestBytes = 64 * 1024;
        setup().endpoints.manifestUrl = http.url();
        http.response = {};
        c.prepare(*this);
        check->CheckForUpdates();
        EXPECT_THAT(statusesAfter(Downloading),
                    ElementsAre("Update: Download file: " + c.message, DownloadFailed))
            << c.name;
    }
}

// Exactly at the limit the file is read; an endless body is cut off at the limit and the server is
// left with the rest, so memory stays bounded.
TEST_F(Network, SizeLimit) {
    setup().maxManifestBytes = SameVersion.size();
    serve(SameVersion);
    check->CheckForUpdates();
    EXPECT_EQ(statuses.back(), "Update: This is the latest version.");

    statuses.clear();
    today = 20260211;
    setup().maxManifestBytes = 64 * 1024;
    http.behaviour = LoopbackHttpServer::Behaviour::Endless;
    check->CheckForUpdates();
    EXPECT_THAT(
        statusesAfter(Downloading),
        ElementsAre("Update: Download file: The version file is larger than 65536 bytes", DownloadFailed));
    QTest::qWait(50);
    EXPECT_LT(http.bytesSent, 16 * 1024 * 1024);
}

// A check started while one waits on the network (a second click, the start-up timer) does nothing.
TEST_F(Network, CheckWhileOneRunsDoesNothing) {
    http.response.delayMs = 200;
    serve(SameVersion);
    bool runningInside = false;
    QTimer::singleShot(50, [&] {
        runningInside = check->running();
        check->CheckForUpdates();
    });
    check->CheckForUpdates();
    EXPECT_TRUE(runningInside);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Update: Reading perferences..."), 1);
    EXPECT_EQ(statuses.back(), "Update: This is the latest version.");
    EXPECT_FALSE(check->running());
}

// ---- Where the check may connect ------------------------------------------------------------------

// Every check of this test program reaches only this computer: the endpoints it would take from
// the environment are on loopback, while the built-in ones are not.
TEST(Endpoints, TestsNeverUseTheBuiltInAddresses) {
    EXPECT_TRUE(UpdateEndpoints::fromEnvironment().loopbackOnly());
    EXPECT_FALSE(UpdateEndpoints::builtIn().loopbackOnly());
    ScriptedDialogs dialogs;
    const SoftwareUpdateCheck check(dialogs, nullptr, "1.0.0.0");
    EXPECT_TRUE(check.endpoints().loopbackOnly());
    EXPECT_NE(check.endpoints().manifestUrl, UpdateEndpoints::builtIn().manifestUrl);
    for (const std::string& host : UpdateEndpoints::builtIn().probeHosts)
        EXPECT_THAT(check.endpoints().probeHosts, ::testing::Not(::testing::Contains(host)));
}

// A variable that is set is taken as it stands, even empty: never the built-in addresses then.
// (Outside a test run: in one, the addresses that are not loopback below would stop the program.)
TEST(Endpoints, EnvironmentReplacesTheBuiltInValues) {
    const QByteArray manifest = qgetenv("QUOREL_MANIFEST_URL");
    const QByteArray probes = qgetenv("QUOREL_PROBE_HOSTS");
    qunsetenv("QUOREL_TEST_RUN");

    qputenv("QUOREL_MANIFEST_URL", " http://127.0.0.1:8080/m.csv ");
    qputenv("QUOREL_PROBE_HOSTS", "127.0.0.1:53, [::1]:53 ,,");
    UpdateEndpoints endpoints = UpdateEndpoints::fromEnvironment();
    EXPECT_EQ(endpoints.manifestUrl, "http://127.0.0.1:8080/m.csv");
    EXPECT_THAT(endpoints.probeHosts, ElementsAre("127.0.0.1:53", "[::1]:53"));
    EXPECT_TRUE(endpoints.loopbackOnly());

    qputenv("QUOREL_PROBE_HOSTS", "");
    qputenv("QUOREL_MANIFEST_URL", "");
    endpoints = UpdateEndpoints::fromEnvironment();
    EXPECT_THAT(endpoints.probeHosts, IsEmpty());
    EXPECT_EQ(endpoints.manifestUrl, "");

    qputenv("QUOREL_PROBE_HOSTS", "127.0.0.1:53,8.8.8.8");
    EXPECT_FALSE(UpdateEndpoints::fromEnvironment().loopbackOnly());

    qputenv("QUOREL_MANIFEST_URL", manifest);
    qputenv("QUOREL_PROBE_HOSTS", probes);
    qputenv("QUOREL_TEST_RUN", "1");
    EXPECT_TRUE(UpdateEndpoints::fromEnvironment().loopbackOnly());
}

// In a test run, the check's addresses stop the program at once, with the reason, when one of them
// is not loopback: the built-in ones (a variable left unset) as much as one set by mistake.
TEST(EndpointsDeathTest, ATestRunStopsAtAnAddressOffThisComputer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const loopbackManifest = "http://127.0.0.1:9/m.csv";
    const struct {
        const char* manifest; // nullptr: unset
        const char* probes;
    } cases[] = {{nullptr, nullptr},
                 {nullptr, "127.0.0.1:9"},
                 {loopbackManifest, nullptr},
                 {loopbackManifest, "127.0.0.1:53,8.8.8.8"},
                 {"http://192.168.1.9/m.csv", "127.0.0.1:9"}};
    for (const auto& c : cases) {
        const auto set = [](const char* name, const char* value) {
            if (value != nullptr)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        EXPECT_DEATH(
            {
                set("QUOREL_MANIFEST_URL", c.manifest);
                set("QUOREL_PROBE_HOSTS", c.probes);
                UpdateEndpoints::fromEnvironment();
            },
            "QUOREL_TEST_RUN is set, yet the update check would use addresses that are not this computer's own")
            << (c.manifest ? c.manifest : "(unset)") << " " << (c.probes ? c.probes : "(unset)");
    }
}

} // namespace

namespace {

// The application quits while the check waits (the window was closed): the check ends at once,
// without a question or a further status.
TEST_F(Network, QuitDuringAWaitEndsTheCheckQuietly) {
    http.behaviour = LoopbackHttpServer::Behaviour::Silent;
    setup().timeouts.responseMs = 5000;
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    QElapsedTimer elapsed;
    elapsed.start();
    check->CheckForUpdates();
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(statuses.back(), Downloading);
    EXPECT_THAT(dialogs.tasks, IsEmpty());
    EXPECT_FALSE(check->running());

    // Later waits work again once the application runs its loop.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    http.behaviour = LoopbackHttpServer::Behaviour::Answer;
    serve(SameVersion);
    statuses.clear();
    check->CheckForUpdates();
    EXPECT_EQ(statuses.back(), "Update: This is the latest version.");
}

} // namespace
