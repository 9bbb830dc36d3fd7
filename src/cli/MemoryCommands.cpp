// The commands on the encoder's memories: user memory and error map, in the window's file formats.
#include "cli/Commands.h"

#include "maintenance/ErrorMap.h"
#include "maintenance/UserMemory.h"

namespace {

// The User memory page's texts on standard error, the last test result kept.
class CliUserMemoryView final : public UserMemoryView {
public:
    explicit CliUserMemoryView(CliContext& c) : c_(c) {}
    // Only the last test result text is kept; RunUserMemory prints it as "result".
    void showTestResult(const std::string& text) override { testResult = text; }
    void appendLog(const std::string& line) override { c_.report(line); }

    std::string testResult;

private:
    CliContext& c_;
};

class CliErrorMapView final : public ErrorMapView {
public:
    explicit CliErrorMapView(CliContext& c) : c_(c) {}
    void showLabel(const std::string& text) override { label = text; }
    void appendLog(const std::string& line) override { c_.report(line); }

    std::string label; // the checksum label's last text

private:
    CliContext& c_;
};

// Returns operand 0 when it equals one of the known names. Otherwise it throws a usage error that
// lists them, for example: usermem takes save, load, test, not "x". It reads operands[0] without a
// check, so callers need at least one operand.
const std::string& subcommand(const CliContext& c, std::initializer_list<std::string_view> known) {
    const std::string& name = c.line.operands[0];
    for (const std::string_view k : known)
        if (name == k) return name;
    std::string list;
    for (const std::string_view k : known)
        list += (list.empty() ? "" : ", ") + std::string(k);
    throw UsageError(c.line.command + " takes " + list + ", not \"" + name + "\"", c.line.command);
}

// The operand after the subcommand: the file.
const std::string& fileOperand(const CliContext& c) {
    // Operand 0 is the subcommand, so the file is operand 1. With only the subcommand given, the
    // error names the command and subcommand, as in "errmap save needs a FILE".
    if (c.line.operands.size() < 2)
        throw UsageError(c.line.command + " " + c.line.operands[0] + " needs a FILE", c.line.command);
    return c.line.operands[1];
}

void noMoreOperands(const CliContext& c, std::size_t count) {
    // count is the number of operands allowed. For example, count 2 for "save FILE" rejects a
    // third operand and quotes it in the message.
    if (c.line.operands.size() > count)
        throw UsageError("unexpected argument \"" + c.line.operands[count] + "\" for " + c.line.command + " " +
                             c.line.operands[0],
                         c.line.command);
}

} // namespace

int RunUserMemory(CliContext& c) {
    // All validation happens before openEncoder, so a wrong command line never touches the
    // encoder.
    const std::string& what = subcommand(c, {"save", "load", "test"});
    const bool test = what == "test";
    if (test) {
        noMoreOperands(c, 1);
        if (!c.line.has("yes"))
            throw UsageError("usermem test overwrites every user bank: add --yes to go ahead", "usermem");
    } else {
        // Called only for its check, so that a missing FILE is reported before any connection is
        // made.
        fileOperand(c);
        noMoreOperands(c, 2);
        if (c.line.has("yes")) throw UsageError("--yes is for usermem test", "usermem");
    }

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    CliUserMemoryView view(c);
    UserMemoryTools tools{c.session, c.pump, c.dialogs, view};
    // This check needs the opened session, so it follows openEncoder. A refusal exits with Failed
    // and prints nothing on standard output.
    if (!CheckUserMemorySupport(c.session, c.dialogs)) return ExitCode::Failed;
    JsonValue out = JsonValue::object();
    bool done = false;
    if (what == "save") {
        const UserMemorySaveResult result = SaveUserMemory(tools, CliFileIdentity(c.connection, c.session), fileOperand(c));
        out.set("file", result.fileName);
        // The bank range is a single string built from the session's first and last user banks.
        // For example, banks 2 to 5 give ["2-5"].
        out.set("banks", JsonValue::strings({std::to_string(c.session.UserBankFirst) + "-" +
                                             std::to_string(c.session.UserBankLast)}));
        out.set("errors", result.errors);
        // A save counts as done only when the file was written and no errors were collected.
        done = result.written && result.errors.empty();
    } else if (what == "load") {
        const UserMemoryLoadResult result = LoadUserMemory(tools, fileOperand(c));
        out.set("file", fileOperand(c));
        JsonValue banks = JsonValue::array();
        for (const int bank : result.writtenBanks)
            banks.push(bank);
        out.set("written_banks", std::move(banks));
        out.set("errors", result.errors);
        // A load counts as done only when the outcome is Written. Banks written before an error
        // are still listed in written_banks.
        done = result.outcome == UserMemoryLoadOutcome::Written;
    } else {
        // --yes was required above, so the confirmation dialogs of the test are answered yes and
        // do not stop an unattended run.
        c.dialogs.answerYes = true;
        done = TestUserMemory(tools);
        out.set("result", view.testResult);
    }
    c.flushCommsLog();
    out.set("done", done);
    c.print(out);
    // The JSON is printed in every case; only the exit code tells a caller whether the operation
    // finished.
    return done ? ExitCode::Done : ExitCode::Failed;
}

int RunErrorMap(CliContext& c) {
    // Only save and load exist here, and both need exactly one FILE operand.
    const std::string& what = subcommand(c, {"save", "load"});
    const std::string& file = fileOperand(c);
    noMoreOperands(c, 2);

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    const EncoderType type = c.session.encoderType;
    // The type is known only after opening, so an encoder without an error map fails after the
    // connection is made.
    if (!HasErrorMapPage(type))
        return c.failed("The " + std::string(encoderTypeText(type)) + " has no error map");
    CliErrorMapView view(c);
    ErrorMapTools tools{c.session, c.dialogs, view};
    JsonValue out = JsonValue::object();
    out.set("file", file);
    bool done = false;
    if (what == "save") {
        const ErrorMapSaveResult result = SaveErrorMap(tools, CliFileIdentity(c.connection, c.session), file);
        // The file field is replaced by the name the save reports, and falls back to the operand
        // when that name is empty.
        out.set("file", result.fileName.empty() ? file : result.fileName);
        out.set("checksums", view.label);
        // Loadable is false when the save reports a value outside the load range, even though the
        // file was written.
        out.set("loadable", !result.outsideLoadRange.has_value());
        done = result.written;
    } else {
        const ErrorMapLoadResult result = LoadErrorMap(tools, file);
        JsonValue banks = JsonValue::array();
        for (const int bank : result.writtenBanks)
            banks.push(bank);
        out.set("written_banks", std::move(banks));
        out.set("errors", result.errors);
        // A load counts as done only when it wrote and collected no errors.
        done = result.written && result.errors.empty();
    }
    c.flushCommsLog();
    out.set("done", done);
    c.print(out);
    return done ? ExitCode::Done : ExitCode::Failed;
}
