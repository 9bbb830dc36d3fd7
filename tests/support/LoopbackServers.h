#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Servers on 127.0.0.1 that the update tests start themselves. They run on the test's thread and
// serve while the code under test waits in its event loop.

// An HTTP/1.1 server that answers every request with the prepared response.
class LoopbackHttpServer {
public:
    enum class Behaviour {
        Answer, // the status line, headers and body, then the connection is closed
        Silent, // the request is read and never answered
        Endless // 200 and an endless body, as long as the client reads it
    };
    struct Response {
        int status = 200;
        std::string reason = "OK";
        QByteArray body;
        QByteArray extraHeaders;   // whole lines, each ending in CR LF
        bool contentLength = true; // false: the body ends when the connection closes
        int delayMs = 0;           // before the answer
    };

    Behaviour behaviour = Behaviour::Answer;
    Response response;
    int connections = 0;
    std::vector<std::string> requestLines; // "GET /path HTTP/1.1" of every request
    int64_t bytesSent = 0;                 // of the endless body

    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    uint16_t port() const { return server_.serverPort(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string url(const std::string& path = "/software-manifest.csv") const {
        return "http://" + address() + path;
    }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections;
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0) return;
                requestLines.push_back(request->left(request->indexOf("\r\n")).toStdString());
                request->clear();
                if (behaviour == Behaviour::Silent) return;
                if (behaviour == Behaviour::Endless) return stream(socket);
                QTimer::singleShot(response.delayMs, socket, [this, socket] { answer(socket); });
            });
        }
    }
    void answer(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                          QByteArray::fromStdString(response.reason) + "\r\n";
        if (response.contentLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += response.extraHeaders + "Connection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }
    void stream(QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const QByteArray chunk(64 * 1024, 'x');
        auto more = [this, socket, chunk] {
            // Never more than a few chunks ahead of the reader; a client that stopped reading is
            // not fed forever.
            if (socket->bytesToWrite() < 4 * chunk.size() && bytesSent < (int64_t{1} << 30)) {
                socket->write(chunk);
                bytesSent += chunk.size();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer server_;
};

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
inline uint16_t ClosedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const uint16_t port = server.serverPort();
    server.close();
    return port;
}

// A port on 127.0.0.1 whose queue of waiting connections is full: a new connection is never
// established, so whoever connects waits for the time-out. (Listening with a backlog of 0 and never
// accepting; the first connection fills the queue.)
class StalledLoopbackPort {
public:
    StalledLoopbackPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length);
    }
    ~StalledLoopbackPort() {
        ::close(filler_);
        ::close(listener_);
    }
    StalledLoopbackPort(const StalledLoopbackPort&) = delete;
    StalledLoopbackPort& operator=(const StalledLoopbackPort&) = delete;
    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};
