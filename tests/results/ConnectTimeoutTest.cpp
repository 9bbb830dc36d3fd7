#include "results/ResultsStore.h"
#include "tests/support/SampleRuns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// A loopback port that takes connections and never answers: a server that hangs, or a network that
// lost its replies.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port where a PostgreSQL server lets the connection in (no password asked) and then never
// answers a statement: a server that hung, or a network that dropped its answers after the connect.
class MuteServer {
public:
    MuteServer() : listener_() { thread_ = std::thread([this] { serve(); }); }
    ~MuteServer() {
        ::shutdown(listener_.fd(), SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) ::close(client_);
    }
    int port() const { return listener_.port(); }

private:
    static bool readAll(int fd, char* bytes, std::size_t size) {
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = ::read(fd, bytes + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    static uint32_t word(const char* bytes) {
        uint32_t value = 0;
        std::memcpy(&value, bytes, 4);
        return ntohl(value);
    }
    static std::string message(char type, const std::string& body) {
        const uint32_t length = htonl(static_cast<uint32_t>(body.size() + 4));
        std::string bytes(1, type);
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        return bytes + body;
    }

    void serve() {
        client_ = ::accept(listener_.fd(), nullptr, nullptr);
        if (client_ < 0) return;
        char head[8];
        for (;;) { // the encryption requests are declined, then comes the startup message
            if (!readAll(client_, head, 8)) return;
            const uint32_t code = word(head + 4);
            if (code != 80877103 && code != 80877104) break; // SSLRequest, GSSENCRequest
            if (::write(client_, "N", 1) != 1) return;
        }
        std::string startup(word(head) - 8, '\0');
        if (!readAll(client_, startup.data(), startup.size())) return;
        using namespace std::string_literals;
        const std::string welcome = message('R', "\0\0\0\0"s) + message('S', "server_version\0"s "15.0\0"s) +
                                    message('S', "client_encoding\0"s "UTF8\0"s) +
                                    message('S', "standard_conforming_strings\0"s "on\0"s) + message('Z', "I");
        if (::write(client_, welcome.data(), welcome.size()) != static_cast<ssize_t>(welcome.size())) return;
        char ignored[4096];
        while (::read(client_, ignored, sizeof ignored) > 0) {
        }
    }

    SilentServer listener_;
    std::thread thread_;
    int client_ = -1;
};

double SecondsToOpen(const std::string& url, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    const OpenedStore opened = OpenResultsStore(url);
    error = opened.error;
    EXPECT_FALSE(opened.store);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A station whose central database does not answer gives up after 5 s and spools its run, unless the
// URL names its own time-out.
TEST(PostgresConnect, AServerThatDoesNotAnswerIsGivenUpAfterTheTimeOut) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = "postgresql://station@127.0.0.1:" + std::to_string(server.port()) + "/results";
    std::string error;
    const double byDefault = SecondsToOpen(url, error);
    EXPECT_GE(byDefault, 4.5) << error;
    EXPECT_LE(byDefault, 8.0) << error;
    EXPECT_NE(error.find("cannot be reached: "), std::string::npos) << error;
    const double ownTimeout = SecondsToOpen(url + "?connect_timeout=2", error);
    EXPECT_GE(ownTimeout, 1.5) << error;
    EXPECT_LE(ownTimeout, 4.0) << error;
}

// A run a hung server does not answer is spooled after 20 s with the reason, instead of holding the
// station.
TEST(PostgresConnect, AServerThatStopsAnsweringIsGivenUpAndTheRunSpooled) {
    ::setenv("XDG_DATA_HOME", (std::filesystem::temp_directory_path() / "data").c_str(), 1);
    MuteServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url =
        "postgresql://station@127.0.0.1:" + std::to_string(server.port()) + "/results?sslmode=disable";
    const auto start = std::chrono::steady_clock::now();
    const SavedRun saved = SaveRun(url, PlainRun("12121212-0000-4000-8000-000000000001", 2, 2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(saved.spooled) << saved.error;
    EXPECT_EQ(saved.error, "PostgreSQL results on 127.0.0.1:" + std::to_string(server.port()) +
                               " as station cannot be prepared: no answer from the database within 20 s");
    EXPECT_GE(seconds, 19.5);
    EXPECT_LE(seconds, 30.0);
}

} // namespace
