#include "results/ResultsStore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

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

private:
    int fd_ = -1;
    int port_ = 0;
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

} // namespace
