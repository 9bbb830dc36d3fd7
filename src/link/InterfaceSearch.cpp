#include "link/InterfaceSearch.h"

#include "link/K415Protocol.h"
#include "link/Transport.h"

#include <optional>

namespace {

// The version reply of the first candidate that answers "v" with the model name, its port left open
// in the link; every other candidate is closed again. Each tried port leaves one line in the search log.
std::optional<std::string> tryCandidates(SerialLink& link, SerialPortOpener& opener,
                                         const std::vector<std::string>& candidates, EventPump& pump,
                                         InterfaceSearchView& view) {
    for (const std::string& name : candidates) {
        view.showComPort(name);
        view.appendSearchLog(name);
        std::string openError;
        std::unique_ptr<SerialPort> port = opener.open(PortDevicePath(name), openError);
        if (!port) {
            view.appendPortResult(SearchTexts::PortOpenFailed);
            view.portOpenFailed(openError);
        } else {
            view.appendPortResult(SearchTexts::OpenOk);
            pump.processEventsFor(0);
            // The port joins the link only now, so no handler that ran above saw a half-tried port.
            link.ComPort = std::move(port);
            std::string reply;
            const int result = SendReceive(link, K415::Commands::Version, 0, reply);
            if (result != TransportResult::Ok)
                view.appendPortResult(SearchTexts::VersionCommandFailed);
            else
                view.appendPortResult("v: \"" + K415::trimReply(reply) + "\"");
            // A version that did not arrive whole is no answer, whatever its first characters.
            if (result == TransportResult::Ok && link.portOpen() && K415::isInterfaceVersion(reply)) {
                view.showComPort(name);
                view.showInterfaceVersion(reply);
                return reply;
            }
            link.ComPort.reset();
        }
        view.appendSearchLog("\r\n");
    }
    return std::nullopt;
}

} // namespace

std::string NextSearchBanner(const std::string& current) {
    if (current.size() > 30 || current.find("Searching") == std::string::npos)
        return SearchTexts::SearchingForInterface;
    return current + ".";
}

void ForgetEncoder(Session& session) {
    session.EdsBank = 0xFFFF;
    session.ProfileBank = 0xFFFF;
    session.UserBankFirst = 0xFFFF;
    session.UserBankLast = 0xFFFF;
    session.Ch1DataLength = 0;
    session.ScdLength = 0;
    session.Position.Resolution_unit = 1.0;
    session.CodeLength = 7;
    session.CodeStep = 1;
}

bool SearchInterface(Session& session, SerialPortOpener& opener, SerialDeviceMap& ports, EventPump& pump,
                     InterfaceSearchView& view) {
    view.stopTimers();
    pump.processEventsFor(0);
    view.selectEncoderPower(false);
    view.startSearchLog();
    session.link.ComPort.reset();
    view.showBanner(NextSearchBanner(view.bannerText()), SearchColours::SkyBlue);
    view.showComPort("");

    const std::optional<std::string> version =
        tryCandidates(session.link, opener, ports.candidatePorts(), pump, view);
    if (!version) {
        view.searchFailed();
    } else {
        view.showBanner(SearchTexts::SearchingForEncoder, SearchColours::MoneyGreen);
        if (K415::isOldFaultyVersion(*version)) view.showMessage(SearchTexts::OldInterfaceVersion);
        view.selectEncoderPower(true);
        ForgetEncoder(session);
        view.interfaceFound();
    }
    view.searchEnded();
    return version.has_value();
}
