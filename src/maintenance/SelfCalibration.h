#pragma once

#include "biss/StatusDisplay.h"
#include "model/Session.h"
#include "util/Clock.h"
#include "util/Colour.h"
#include "util/Delay.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Dialogs;

// Self-calibration: the encoder calibrates itself while the shaft turns through the arc the
// technician entered, and reports the outcome in a status register with a 2-bit counter that
// advances with every calibration it ends. Vorkan-2 (revision 2589 on), Vorkan-4 and Strendo
// Rotary also report ring eccentricity, its angle and the readhead's radial shift, from which the
// accuracy before and after calibration is estimated. Plain C++: the window binds it to the
// Calibration page, quorel-cli to its output.

// The eleven indicators of the status group, by their controls.
enum class SelfCalIndicator {
    Finished,        // "Procedure finished"
    Successful,      // "Calibration successful"
    Timeout,         // "Timeout - N seconds expired"
    OutOfRange,      // "Calibration out of range"
    ParamOutOfRange, // "Input parameters out of range"
    NoCorrection,    // "No correction necessary"
    UserErrMap,      // "Calibration is saved and active"
    EncoderError,    // "Encoder in Error state"
    NumericalErr,    // "Numerical error"
    RadialDisp,      // "Radial displacement too high"
    WriteErr,        // "NVRAM Write error"
};
constexpr std::size_t SelfCalIndicatorCount = 11;
const char* selfCalPanelName(SelfCalIndicator indicator);

namespace SelfCalColours {
constexpr Rgb Finished{0, 128, 0};
constexpr Rgb Lime{0, 255, 0};
} // namespace SelfCalColours

// What the procedure and the monitor know between ticks; what "Copy results" reports.
struct SelfCalState {
    uint8_t SelfCalCounter = 0;    // the encoder's counter as last read
    uint32_t SelfCalStartTime = 0; // tick count at the start command
    uint32_t CalStatus = 0;        // the last status value read
    // Ring diameter of the accuracy estimate, mm. Nothing in the encoder's data gives it.
    float CalRingDiameter = 1.0f;
    std::array<Rgb, SelfCalIndicatorCount> indicators = filledGray();
    std::string timeoutCaption = "Timeout";
    std::string resultText;

    Rgb& indicator(SelfCalIndicator i) { return indicators[static_cast<std::size_t>(i)]; }
    Rgb indicator(SelfCalIndicator i) const { return indicators[static_cast<std::size_t>(i)]; }

private:
    static std::array<Rgb, SelfCalIndicatorCount> filledGray();
};

// The indicators' colours and the timeout caption as a display of the page's controls.
void showIndicators(const SelfCalState& state, StatusDisplay& out);

// Accuracy estimate in degrees, in single precision: the eccentricity seen over the ring's
// diameter plus a base error that shrinks with the diameter; calibration removes five sixths of
// it, never more than down to the base. keepBefore: the encoder applied no correction.
struct AccuracyEstimate {
    float before = 0;
    float after = 0;
};
AccuracyEstimate EstimateAccuracy(float eccentricityUm, float ringDiameterMm, bool keepBefore);

// ---- Start ------------------------------------------------------------------------------------

// What the start shows while it runs and the window must do around it.
class SelfCalStartView {
public:
    virtual ~SelfCalStartView() = default;
    virtual void showStatus(const StatusDisplay& display) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int position) = 0;
    // true: the poll timer, the page control and the Start button are off while the encoder
    // calibrates; false: back on.
    virtual void setCalibrating(bool calibrating) = 0;
    // The configuration reads, which fill the arc and timeout fields again.
    virtual void refreshConfiguration() = 0;
    virtual void appendLog(const std::string& line) = 0;
};

// The texts of edCAL_arc and edCAL_timeout.
struct SelfCalParameters {
    std::string arc;
    std::string timeout;
};

enum class SelfCalStartOutcome {
    Ran,     // the command was sent and the wait is over
    Refused, // a field is no integer or does not fit its register: shown, nothing was written
    Failed,  // a register write failed: logged and shown; the encoder must be connected again
};

// The start button. Waits (keeping the window alive through pump) until the encoder answers again
// or the maximum wait has passed.
SelfCalStartOutcome StartSelfCalibration(Session& s, SelfCalState& state, uint8_t& SelfCalCounterStart,
                                         const SelfCalParameters& parameters, Clock& clock, EventPump& pump,
                                         Dialogs& dialogs, SelfCalStartView& view);

// ---- Monitor ----------------------------------------------------------------------------------

// One pass of the poll cycle while the Calibration page is shown.
struct SelfCalMonitorPass {
    enum class Outcome {
        Shown,      // the status was read and display holds what to show
        StatusLost, // the status read failed: nothing to show, the tick goes on
        ErrorExit,  // the tick takes its error exit (LastError says why)
    };
    Outcome outcome = Outcome::Shown;
    StatusDisplay display;     // indicators, lblSelfCalResult and lblSelfCalResultNote
    bool progressFull = false; // the progress bar at its maximum (a calibration ended), else at 0
};
SelfCalMonitorPass SelfCalMonitor(Session& s, SelfCalState& state, uint8_t& SelfCalCounterStart, Clock& clock,
                                  EventPump& pump);

// "Copy results": identification, status, the lit indicators and the result text.
std::string SelfCalResultsText(const Session& s, const SelfCalState& state);
