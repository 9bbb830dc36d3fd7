/*
 * Performs the update check's two network operations, a TCP connect probe and a size-limited HTTP
 * download, each as a blocking call built on a local event loop. Each call wires its socket or
 * reply signals and a single-shot timer to one NetworkWait and runs it. It then disconnects the
 * signals before aborting, so no handler touches the result afterwards. The outcome is Done,
 * Failed with a message, or Abandoned when the loop ended because the application quit.
 */
#include "update/UpdateNetwork.h"

#include "update/UpdateEndpoints.h"
#include "update/UpdateManifest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// An event loop that runs until finish(); false when it ended for another reason (the application
// quit, which ends every event loop of the thread).
class NetworkWait {
public:
    void finish() {
        finished_ = true;
        loop_.quit();
    }
    bool run() {
        // Skips exec when finish() already ran before run(); the earlier quit would not end a
        // later exec.
        if (!finished_) loop_.exec();
        return finished_;
    }

private:
    QEventLoop loop_;
    bool finished_ = false;
};

std::string within(const char* what, int ms) {
    return std::string(what) + " within " + std::to_string(ms) + " ms";
}

// "Error <code>: <status text>" once the reply's status is known and is not 200.
std::optional<std::string> refusal(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An absent status, meaning no HTTP header has arrived yet, is not a refusal.
    if (!status.isValid() || status.toInt() == 200) return std::nullopt;
    const QByteArray reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    return "Error " + std::to_string(status.toInt()) + ": " + QString::fromUtf8(reason).toStdString();
}

} // namespace

ProbeResult ConnectTcp(const std::string& host, int timeoutMs) {
    std::string error;
    const std::optional<ProbeTarget> target = ParseProbeHost(host, error);
    if (!target) return {NetworkOutcome::Failed, error};

    NetworkWait wait;
    QTimer timer;
    timer.setSingleShot(true);
    ProbeResult result;
    QTcpSocket socket;
    // No proxy, so the probe tests whether this computer reaches the address directly.
    socket.setProxy(QNetworkProxy::NoProxy);
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        result.outcome = NetworkOutcome::Done;
        wait.finish();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] {
        result.message = socket.errorString().toStdString();
        wait.finish();
    });
    QObject::connect(&timer, &QTimer::timeout, [&] {
        result.message = within("No connection", timeoutMs);
        wait.finish();
    });
    timer.start(timeoutMs);
    socket.connectToHost(target->address, target->port);
    const bool finished = wait.run();
    // Disconnects first, so a signal that abort emits cannot overwrite the message or call finish
    // again.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();
    if (!finished) return {NetworkOutcome::Abandoned, {}};
    return result;
}

DownloadResult DownloadFile(const std::string& address, const NetworkTimeouts& timeouts, int64_t maxBytes) {
    const std::optional<QUrl> url = WebAddress(address);
    if (!url) return {NetworkOutcome::Failed, {}, "\"" + address + "\" is not an http or https address"};

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // Redirects are not followed, so a 3xx answer fails through refusal like any other status than
    // 200.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    NetworkWait wait;
    QTimer timer;
    timer.setSingleShot(true);
    DownloadResult result;
    std::string failure; // set when the wait ends without a finished reply
    // Declared after manager, so the reply is destroyed before the manager that created it.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Qt buffers at most one byte beyond the limit, so an oversized body shows up as
    // bytesAvailable above maxBytes.
    reply->setReadBufferSize(maxBytes + 1);

    const std::string tooLargeText = "The version file is larger than " + std::to_string(maxBytes) + " bytes";
    auto tooLarge = [&] {
        failure = tooLargeText;
        wait.finish();
    };
    // Until the request is out the connection time-out runs; then the response time-out, restarted
    // whenever data arrives.
    const char* waitingFor = "No connection";
    int waitMs = timeouts.connectMs;
    QObject::connect(reply.get(), &QNetworkReply::requestSent, [&] {
        waitingFor = "No response";
        waitMs = timeouts.responseMs;
        timer.start(waitMs);
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        if (refusal(*reply)) return wait.finish(); // the status decides; its page is not read
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) tooLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        // Example with maxBytes 65536: 65000 bytes already read and 600 available make 65600, so
        // the download stops as too large. Each chunk that fits restarts the response time-out.
        if (result.body.size() + reply->bytesAvailable() > maxBytes) return tooLarge();
        result.body += reply->readAll();
        timer.start(waitMs);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, [&] { wait.finish(); });
    QObject::connect(&timer, &QTimer::timeout, [&] {
        failure = within(waitingFor, waitMs);
        wait.finish();
    });
    timer.start(waitMs);

    const bool finished = wait.run();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);
    timer.stop();
    if (!finished) {
        reply->abort();
        return {NetworkOutcome::Abandoned, {}, {}};
    }
    // A status other than 200 is the failure, whatever its body or a wait after it did.
    if (std::optional<std::string> refused = refusal(*reply)) failure = std::move(*refused);
    if (!failure.empty()) {
        reply->abort();
        return {NetworkOutcome::Failed, {}, failure};
    }
    if (reply->error() != QNetworkReply::NoError)
        return {NetworkOutcome::Failed, {}, reply->errorString().toStdString()};
    // Bytes still unread when the reply finished are checked against the limit in the same way
    // before they are appended.
    if (result.body.size() + reply->bytesAvailable() > maxBytes)
        return {NetworkOutcome::Failed, {}, tooLargeText};
    result.body += reply->readAll();
    result.outcome = NetworkOutcome::Done;
    return result;
}
