// The commands that read: ports, info, position and status.
#include "cli/Commands.h"
#include "diag/UnattendedTicks.h"

#include "biss/ConnectRules.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "biss/StatusSections.h"
#include "diag/PollTick.h"
#include "diag/TimedRecording.h"
#include "link/K415Protocol.h"
#include "link/Transport.h"
#include "model/AirGap.h"
#include "model/EncoderType.h"
#include "util/LineEnds.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

JsonValue dataSheetPart(const std::optional<std::string>& text, const std::optional<EdsChecksumLabel>& checksum) {
    JsonValue part = JsonValue::object();
    // A part without text gives an empty lines list. A part without a checksum gives null for both
    // checksum and checksum_ok.
    part.set("lines", JsonValue::strings(text ? crLfLines(*text) : std::vector<std::string>{}));
    part.set("checksum", checksum ? JsonValue(checksum->text) : JsonValue());
    part.set("checksum_ok", checksum ? JsonValue(checksum->valid) : JsonValue());
    return part;
}

std::string colourText(Rgb c) {
    char text[8];
    // Two lowercase hexadecimal digits per channel, and the 8-byte buffer holds the 7 characters
    // plus the terminator. For example, r 255, g 0 and b 16 give "#ff0010".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The interface's readings of the System Config page, trimmed.
struct InterfaceReadings final : TickSink {
    std::string serialNumber, supply;
    // Starts at the first command and moves forward with each reply, so after a transport failure
    // it names the command that went unanswered.
    std::string_view failedCommand = K415::Commands::Version; // the first one not answered
    // Reports success without any exchange; these readings need nothing from the encoder.
    bool connectEncoder(TickNeeds&) override { return true; }
    void showInterfaceReading(std::string_view command, const std::string& text) override {
        if (command == K415::Commands::SerialNumber) serialNumber = K415::trimReply(text);
        if (command == K415::Commands::SupplyReading) supply = K415::trimReply(text);
        // After Version the next expected command is SerialNumber, and after SerialNumber it is
        // SupplyReading. Any other reply, SupplyReading included, leaves it empty because every
        // command was answered.
        failedCommand = command == K415::Commands::Version        ? K415::Commands::SerialNumber
                        : command == K415::Commands::SerialNumber ? K415::Commands::SupplyReading
                                                                  : std::string_view{};
    }
};

} // namespace

int RunPorts(CliContext& c) {
    // The search result is printed even when no interface answered. In that case interface is null
    // and the exit code is openInterface's.
    const int code = c.openInterface();
    JsonValue out = JsonValue::object();
    out.set("candidates", JsonValue::strings(c.candidates));
    JsonValue tried = JsonValue::array();
    for (const TriedPort& port : c.search.tried) {
        JsonValue entry = JsonValue::object();
        entry.set("port", port.port);
        entry.set("log", JsonValue::strings(port.log));
        entry.set("interface", port.answered);
        tried.push(std::move(entry));
    }
    out.set("tried", std::move(tried));
    out.set("interface", code == ExitCode::Done ? InterfaceJson(c) : JsonValue());
    c.print(out);
    return code;
}

int RunInfo(CliContext& c) {
    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    Session& s = c.session;

    JsonValue interfaceJson = InterfaceJson(c);
    InterfaceReadings readings;
    // The interface readings come after openEncoder. On a transport failure, LastError is
    // rewritten to "Error <code> on \"<command>\"" using the command still pending in readings.
    const int result = ReadInterfaceReadings(s, false, readings);
    c.flushCommsLog();
    if (result != TransportResult::Ok) {
        s.LastError = "Error " + std::to_string(result) + " on \"" + std::string(readings.failedCommand) + "\"";
        return c.failed(NoConnectionText(s.LastError));
    }
    interfaceJson.set("serial_number", readings.serialNumber);
    interfaceJson.set("supply", readings.supply);

    JsonValue encoder = EncoderJson(s);
    const TEncoderSignature& sig = s.Signature;
    encoder.set("maker", c.connection.direct.makerName);
    encoder.set("ring_magnet_size", sig.RingMagnetSize);
    // A zero production parameter version is written as null; any other value is written as 0x
    // with eight hex digits.
    encoder.set("production_parameters", sig.ProdParamVer != 0 ? JsonValue("0x" + hexText(sig.ProdParamVer, 8)) : JsonValue());
    JsonValue install = JsonValue::object();
    // fromFloat keeps the coefficients' float digits, so 0.1f prints as 0.1.
    install.set("k", JsonValue::fromFloat(s.InstallK));
    install.set("n", JsonValue::fromFloat(s.InstallN));
    install.set("text", JsonValue::strings(crLfLines(installCoefficientsText(s.InstallK, s.InstallN))));
    encoder.set("installation_coefficients", std::move(install));
    JsonValue frame = JsonValue::object();
    // The braces select the JsonValue(unsigned) constructor and make a narrowing conversion a
    // compile error.
    frame.set("multiturn_bits", unsigned{s.MTlen});
    frame.set("singleturn_bits", unsigned{s.STlen});
    frame.set("resolution", s.Position.Resolution_unit);
    frame.set("unit", c.connection.units.unit);
    encoder.set("frame", std::move(frame));

    const DirectRegisterTexts& d = c.connection.direct;
    JsonValue direct = JsonValue::object();
    // Each direct register is keyed by its address as text. 0x42 and 0x43 join the number with its
    // name or meaning, separated by a space.
    direct.set("0x40", d.bankSelect);
    direct.set("0x41", d.edsBank);
    direct.set("0x42", d.profileId + " " + d.profileName);
    direct.set("0x43", d.scdLength + " " + d.scdLengthText);
    direct.set("0x44", d.serial);
    direct.set("0x78", d.deviceId);
    direct.set("0x7E", d.manufacturer);

    const EdsDisplay& eds = c.connection.dataSheet;
    JsonValue dataSheet = JsonValue::object();
    dataSheet.set("common", dataSheetPart(eds.commonText, eds.commonChecksum));
    dataSheet.set("profile", dataSheetPart(eds.profileText, eds.profileChecksum));
    dataSheet.set("log", JsonValue::strings(eds.logLines));

    JsonValue out = JsonValue::object();
    out.set("interface", std::move(interfaceJson));
    out.set("encoder", std::move(encoder));
    out.set("direct_registers", std::move(direct));
    out.set("data_sheet", std::move(dataSheet));
    out.set("messages", JsonValue::strings(c.connection.messages));
    c.print(out);
    return ExitCode::Done;
}

namespace {

// One decoded frame as a row needs it.
struct FrameRow {
    // Milliseconds since the position command's start, taken when the tick began.
    uint64_t elapsedMs = 0;
    int32_t mt = 0;
    uint32_t st = 0;
    int64_t count = 0;
    double position = 0.0;
    bool error = false, warning = false, crc = false, timeout = false;
    // The reply without its carriage return: 16 hexadecimal digits, or the time-out text (cut).
    std::array<char, 24> raw{};
    // The number of valid characters in raw, at most 24.
    uint8_t rawLength = 0;

    // Trims bytes at or below space from both ends, then copies at most 24 characters; longer
    // replies are cut. For example, 16 hex digits followed by a carriage return keep the 16
    // digits.
    void takeReply(std::string_view reply) {
        while (!reply.empty() && static_cast<unsigned char>(reply.back()) <= ' ')
            reply.remove_suffix(1);
        while (!reply.empty() && static_cast<unsigned char>(reply.front()) <= ' ')
            reply.remove_prefix(1);
        rawLength = static_cast<uint8_t>(std::min(reply.size(), raw.size()));
        std::copy_n(reply.data(), rawLength, raw.data());
    }
};

// Position rows are formatted and written on a thread of their own: at 40'000 frames a second the
// formatting would otherwise add to every exchange, while here it runs as the next reply is awaited.
// The exchanges stay on the calling thread.
class RowWriter {
public:
    RowWriter(bool json, std::string unit)
        : json_(json), unit_(std::move(unit)), unitJson_(jsonString(unit_)), thread_([this] { run(); }) {
        batch_.reserve(4096);
    }
    ~RowWriter() { close(); }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // add and pending run on the calling thread without the lock, because the writer thread never
    // touches batch_.
    void add(const FrameRow& row) { batch_.push_back(row); }
    std::size_t pending() const { return batch_.size(); }
    // Hands the rows collected so far to the writing thread: the whole batch when the thread has
    // taken the last one (the vectors change places, the rows are not copied).
    void handOver() {
        if (batch_.empty()) return;
        {
            const std::lock_guard lock(mutex_);
            // When the writer has already taken the queue, the vectors swap and no row is copied.
            // Otherwise the batch is appended behind the rows still waiting.
            if (queue_.empty())
                queue_.swap(batch_);
            else
                queue_.insert(queue_.end(), batch_.begin(), batch_.end());
        }
        // After a swap, batch_ holds the queue's old, already emptied buffer. Clearing it either
        // way leaves batch_ empty while buffer capacity cycles between the threads.
        batch_.clear();
        wake_.notify_one();
    }
    // Returns once every row handed over is on standard output.
    void flush() {
        handOver();
        std::unique_lock lock(mutex_);
        // Waits until the writer has both taken and written every row. writing_ covers the rows it
        // holds outside the lock.
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }
    void close() {
        // A thread that is not joinable means close already ran, so the destructor's call after an
        // explicit close does nothing.
        if (!thread_.joinable()) return;
        flush();
        {
            const std::lock_guard lock(mutex_);
            // stop_ is set under the lock so the writer's wait predicate cannot miss it between
            // its check and its sleep.
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    void run() {
#ifdef __linux__
        // The exchanges come first: on a busy machine the rows wait, not the next frame.
        const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, thread);
        // getpriority can legitimately return -1, so errno is the error test. The nice value rises
        // by 5 and is capped at 19: 0 becomes 5, and 17 becomes 19.
        if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(nice + 5, 19));
#endif
        std::vector<FrameRow> rows;
        std::string text;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                // Returns only when stop_ is set and the queue is empty. Since close flushes
                // first, no handed-over row is lost.
                if (queue_.empty()) return;
                rows.swap(queue_);
                // writing_ is set in the same lock as the swap, so flush cannot see an empty queue
                // while rows are still unwritten.
                writing_ = true;
            }
            text.clear();
            for (const FrameRow& row : rows)
                format(row, text);
            rows.clear();
            // Formatting and writing happen outside the lock, so handOver on the calling thread
            // never waits for standard output.
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            {
                const std::lock_guard lock(mutex_);
                writing_ = false;
            }
            idle_.notify_all();
        }
    }

    // A JSON row has fixed key order and a raw field. A text row is "mt st position" followed by
    // any status after two spaces, or just TIMEOUT for a timed-out frame.
    void format(const FrameRow& r, std::string& out) const {
        if (json_) {
            out += "{\"time_ms\":";
            number(out, r.elapsedMs);
            out += ",\"mt\":";
            number(out, r.mt);
            out += ",\"st\":";
            number(out, r.st);
            out += ",\"count\":";
            number(out, r.count);
            out += ",\"position\":";
            number(out, r.position);
            out += ",\"unit\":";
            out += unitJson_;
            flag(out, ",\"error\":", r.error);
            flag(out, ",\"warning\":", r.warning);
            flag(out, ",\"crc_error\":", r.crc);
            flag(out, ",\"timeout\":", r.timeout);
            out += ",\"raw\":";
            raw(out, std::string_view(r.raw.data(), r.rawLength));
            out += "}\n";
        } else if (r.timeout) {
            out += "TIMEOUT\n";
        } else {
            number(out, r.mt);
            out += ' ';
            number(out, r.st);
            out += ' ';
            AppendPositionBannerText(out, r.position, unit_);
            if (r.error || r.warning || r.crc) {
                TEncoderPosition flags;
                flags.ErrBit = r.error;
                flags.WarnBit = r.warning;
                flags.ErrCRC = r.crc;
                std::string status = FrameStatusText(flags);
                status.pop_back();
                out += "  " + status;
            }
            out += '\n';
        }
    }
    // 32 bytes hold the text of any of the integer types used here and the shortest text of a
    // double, so the result's error is not checked.
    template <typename T> static void number(std::string& out, T value) {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        out.append(text, result.ptr);
    }
    // A frame's hexadecimal digits go out as they are; any other reply (garbage on the line) is escaped.
    static void raw(std::string& out, std::string_view reply) {
        const auto hexDigit = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        };
        // all_of is true on an empty range, so an empty reply is written as "".
        if (std::all_of(reply.begin(), reply.end(), hexDigit)) {
            out += '"';
            out += reply;
            out += '"';
        } else {
            out += jsonString(reply);
        }
    }
    static void flag(std::string& out, const char* name, bool value) {
        out += name;
        out += value ? "true" : "false";
    }

    const bool json_;
    const std::string unit_;
    const std::string unitJson_;
    std::vector<FrameRow> batch_; // the calling thread's
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<FrameRow> queue_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread thread_; // last: it starts once everything above is in place
};

// Each tick's frame as a row, good or timed out; a failure's line follows the rows before it.
class PositionSink final : public ReportingTickSink {
public:
    PositionSink(CliContext& c, RowWriter& rows)
        : ReportingTickSink([&c](const std::string& text) { c.report(text); }), rows_(rows) {}
    // Set by RunPosition before each tick, and copied into every row that tick adds.
    uint64_t elapsedMs = 0; // of the tick that runs

    void showFrame(const Session& s) override { add(s.Position); }
    void showTimedOut(const Session& s, bool) override { add(s.Position); }
    void appendLog(const std::string& line) override {
        // flush hands over the pending batch and waits for it to be written, so rows of earlier
        // frames reach standard output before this line is reported.
        rows_.flush();
        report_(line);
    }

private:
    void add(const TEncoderPosition& p) {
        // The initializers follow FrameRow's declaration order: elapsedMs, mt, st, count,
        // position, then the error, warning, crc and timeout flags.
        FrameRow row{elapsedMs, p.MT_value, p.ST_value, p.Position_cnt, p.Position_unit, p.ErrBit,
                     p.WarnBit, p.ErrCRC, p.ErrTimeout};
        row.takeReply(p.RxData);
        rows_.add(row);
    }
    RowWriter& rows_;
};

} // namespace

int RunPosition(CliContext& c) {
    const CommandLine& line = c.line;
    if (line.has("count") && line.has("seconds"))
        throw UsageError("give --count or --seconds, not both", "position");
    const auto count = line.value("count");
    // Zero means no frame limit.
    const uint64_t frames = count ? static_cast<uint64_t>(ParseInteger(*count, 1, 1'000'000'000, "--count")) : 0;
    const auto seconds = line.value("seconds");
    // Seconds may be fractional: 0.5 gives 500 ms. Zero means no time limit.
    const double limitMs = seconds ? ParseDecimal(*seconds, 0.001, 1e7, "--seconds") * 1000.0 : 0.0;
    const auto interval = line.value("interval");
    // Unlike record, an interval of 0 is accepted here. It means unpaced reading, which the
    // flushing rule below treats separately.
    const auto intervalMs = static_cast<uint32_t>(interval ? ParseInteger(*interval, 0, 10000, "--interval") : 50);
    const auto csv = line.value("csv");

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    Session& s = c.session;
    const std::string unit = c.connection.units.unit;

    // The recording closes its file on every way out; a failed close is the last write's failure.
    TimedRecording recording;
    // With --csv, the file is started before any frame. Failing to start it ends the command
    // before the loop.
    if (csv && !recording.start(*csv, RecordingMode::Position, s.encoderType, c.clock.tickMs()))
        return c.failed(recording.file().error());
    // Stops a running recording. A failed stop turns Done into a failure with the file's error,
    // but a failure code that came earlier is kept.
    const auto finish = [&](int code) {
        if (recording.running() && !recording.stop() && code == ExitCode::Done)
            return c.failed(recording.file().error());
        return code;
    };

    RowWriter rows(line.json, unit);
    UnattendedTicks ticks(s);
    PositionSink sink(c, rows);
    // Only with --csv does the tick context get a recording, along with the sink's panels.
    if (csv) ticks.context.recording = {&recording, &sink.panels, nullptr, 0};
    TickNeeds needs = UnattendedTickNeeds(s);
    TickPacer pacer(c.clock, c.pump, intervalMs);
    const uint64_t start = c.clock.tickMs();
    uint64_t lastFlush = start;
    uint64_t read = 0;
    uint64_t failures = 0;
    while (pacer.waitForNext()) {
        // Checked after the wait. With --count 3, read reaches 3 after the third tick, and the
        // loop ends at the next wait.
        if (frames != 0 && read >= frames) break;
        const uint64_t now = c.clock.tickMs();
        // Elapsed time is compared as a double against limitMs. For example, --seconds 2 stops at
        // the first tick that starts 2000 ms or more after start.
        if (limitMs > 0 && static_cast<double>(now - start) >= limitMs) break;

        // Each frame's reason stands alone, not after the previous frame's.
        s.LastError.clear();
        // Reset before every tick, whatever the previous tick left.
        ticks.state.EncoderConnected = true;
        sink.elapsedMs = now - start;
        // Cleared so the check below only sees a row the recording wrote during this tick.
        sink.lastRow.reset();
        const TickOutcome outcome = RunPollTick(ticks.context, needs, sink);
        ++read;
        c.flushCommsLog();
        // A lost interface ends the run at once. Any other bad outcome is counted and reading
        // continues.
        if (outcome == TickOutcome::InterfaceLost) return finish(ExitCode::Failed);
        if (outcome != TickOutcome::Good) ++failures;
        // A recorded row that was not written means the CSV write failed. Rows are flushed first
        // so standard output holds every frame read before the failure.
        if (sink.lastRow && !sink.lastRow->written) {
            rows.flush();
            return finish(c.failed(recording.file().error()));
        }
        // Rows reach a reader at once when frames are paced, else the first at once and the rest
        // at least ten times a second.
        const uint64_t after = c.clock.tickMs();
        // When frames are unpaced at 40'000 a second, 4096 rows take about 0.1 s, so the size and
        // time conditions fall due at about the same time.
        if (intervalMs > 0 || read == 1 || rows.pending() >= 4096 || after - lastFlush >= 100) {
            rows.handOver();
            lastFlush = after;
        }
    }
    rows.flush();
    // Any failed frame makes the exit Failed after the count is reported, for example "3 of 1000
    // frames failed".
    if (failures > 0) {
        c.report(std::to_string(failures) + " of " + std::to_string(read) + " frames failed");
        return finish(ExitCode::Failed);
    }
    return finish(ExitCode::Done);
}

namespace {

using namespace EncoderTypes;

// Scripts get each panel by its control name, its state and colour; people get what the page shows:
// the panel's caption and its state in words.
JsonValue statusDisplayJson(const StatusDisplay& d, bool forScripts) {
    // forScripts chooses the shape of panels: an object keyed by control name, or an array of
    // "caption: state" strings.
    JsonValue panels = forScripts ? JsonValue::object() : JsonValue::array();
    JsonValue colours = JsonValue::object();
    for (const auto& [name, colour] : d.colours.entries()) {
        if (forScripts) {
            panels.set(name, panelStateName(colour));
            colours.set(name, colourText(colour));
        } else {
            const std::string_view spoken = panelStateSpoken(colour);
            // Falls back to the state's name when the state has no spoken word.
            panels.push(panelCaption(d, name) + ": " + std::string(spoken.empty() ? panelStateName(colour) : spoken));
        }
    }
    JsonValue texts = JsonValue::object();
    for (const auto& [name, text] : d.texts.entries())
        texts.set(name, text);
    JsonValue hints = JsonValue::object();
    for (const auto& [name, text] : d.hints.entries())
        hints.set(name, text);
    JsonValue out = JsonValue::object();
    out.set("panels", std::move(panels));
    // Colours are written only for scripts; people get the state in words instead.
    if (forScripts) out.set("colours", std::move(colours));
    out.set("texts", std::move(texts));
    out.set("hints", std::move(hints));
    out.set("groups_shown", JsonValue::strings(d.shown));
    out.set("log", JsonValue::strings(d.logLines));
    return out;
}

// The sections' displays by name, as the status page shows them; the tick's failure line is the
// command's failure.
class StatusSink final : public ReportingTickSink {
public:
    // The reporting function discards text. appendLog keeps the last line instead, and RunStatus
    // uses it as the failure message.
    StatusSink() : ReportingTickSink([](const std::string&) {}) {}
    void showStatus(TickSection section, const StatusDisplay& display) override {
        // Sections are kept in the order the tick showed them, and that order carries over into
        // the output object.
        shown.emplace_back(std::string(tickSectionName(section)), display);
    }
    void appendLog(const std::string& line) override { lastLine = line; }

    std::vector<std::pair<std::string, StatusDisplay>> shown;
    std::string lastLine;
};

} // namespace

int RunStatus(CliContext& c) {
    const bool persistent = c.line.has("persistent");
    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    Session& s = c.session;

    // The persistent status of a Vorkan-2 is in bank 0, selected as the window does when its box is
    // checked.
    if (persistent) {
        PersistentStatusBoxes boxes;
        boxes.vorkan = boxes.cirvex4 = boxes.strendo = true;
        // A failed bank selection stops before the tick, with the register error line as the
        // message.
        const bool selected = SelectPersistentStatusBank(s, boxes, true);
        c.flushCommsLog();
        if (!selected) return c.failed(registerErrorLine(s));
    }

    // One tick with the family's status page shown: the frame, whose own flags some panels follow
    // next to the status word, then the page's sections with the error log on.
    TickNeeds needs = UnattendedTickNeeds(s);
    // All three status pages and the user memory page are requested, so the tick shows the
    // sections for whichever family is connected.
    needs.pages = TickPages::VorkanStatus | TickPages::CirvexStatus | TickPages::StrendoStatus |
                  TickPages::UserMemory;
    needs.status.logEncoderErrors = true;
    // Each of the three persistent flags follows --persistent.
    needs.persistent = {persistent, persistent, persistent};
    const EncoderType type = s.encoderType;
    UnattendedTicks ticks(s);
    StatusSink sink;
    s.LastError.clear();
    const TickOutcome outcome = RunPollTick(ticks.context, needs, sink);
    c.flushCommsLog();
    // A failed tick that showed no section fails with its last log line alone. A failed tick that
    // did show sections prints them first, then fails.
    if (outcome != TickOutcome::Good && sink.shown.empty()) return c.failed(sink.lastLine);

    JsonValue out = JsonValue::object();
    out.set("encoder", EncoderJson(s));
    out.set("frame", FrameJson(s, c.connection.units.unit));
    JsonValue shown = JsonValue::object();
    for (const auto& [name, display] : sink.shown)
        shown.set(name, statusDisplayJson(display, c.line.json));
    if (outcome != TickOutcome::Good) {
        out.set("sections", std::move(shown));
        c.print(out);
        return c.failed(sink.lastLine);
    }
    out.set("sections", std::move(shown));
    // The values the sections decoded; the temperature is among the texts, as the page shows it.
    const bool twoChannels = type == VorkanHighAccuracy || type == VorkanFs;
    JsonValue values = JsonValue::object();
    // The status word is written as 0x followed by four hex digits.
    values.set("status_word", "0x" + hexText(s.StatusWord, 4));
    if (twoChannels) values.set("status_word2", "0x" + hexText(s.StatusWord2, 4));
    values.set("signal_level", s.SignalLevel);
    if (twoChannels) values.set("signal_level2", s.SignalLevel2);
    values.set("velocity", s.Velocity);
    values.set("air_gap", s.AirGap);
    if (twoChannels) values.set("air_gap2", s.AirGap2);
    out.set("values", std::move(values));
    // A good tick that showed no section means the type has no status page. The decoded values are
    // still printed.
    if (sink.shown.empty()) out.set("note", "this encoder type has no status page");
    c.print(out);
    return ExitCode::Done;
}
