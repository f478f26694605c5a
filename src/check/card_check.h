#pragma once

#include "card/address.h"
#include "card/lines.h"
#include "card/plug.h"
#include "card/port_driver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace check {

// Between writing a vector and reading it, unless asked otherwise: enough for a card's
// lines and a short plug; slow or opto-isolated cards want more.
inline constexpr int kDefaultSettleMicroseconds = 100;

// What the check found on one pin.
enum class Outcome { Pass, StuckHigh, StuckLow, Short, Crossed, Open, Unused };
const char* outcomeName(Outcome outcome); // "pass", "stuck-high", ...

struct PinResult {
    Outcome outcome = Outcome::Unused;
    std::vector<int> with; // for Short: the pins it is shorted to; Crossed: whose signal it carries
    std::string detail;
    bool known = false; // filled in yet (the window shows pins as the check reaches them)
};

enum class Verdict { Pass, Fail, NotTested };
const char* verdictName(Verdict verdict); // "pass", "fail", "not-tested"
// As the technician reads it, in the table, the window and the reports.
const char* verdictCaption(Verdict verdict); // "PASS", "FAIL", "NOT TESTED"

struct CheckResult {
    Verdict verdict = Verdict::NotTested;
    std::string reason; // why not tested
    std::array<PinResult, card::kLines> pins{};
    int vectors = 0;     // test vectors applied
    int driverCalls = 0; // calls into the driver, all of them
};

// Certifies a card through a loopback plug, pin by pin.
//
// The plug joins lines pairwise into nets. The check runs twice, once with the first side
// of every cable driving and the second reading, then the reverse; lines in no cable are
// inputs throughout and are read too. In each direction the N driven nets get the codes
// 1..N over k = ceil(log2(N + 2)) vectors, and then their complements over k more (the
// true/complement interconnect test): no code is all 0 or all 1, every code is unique.
// A good card reads back exactly those 2k vectors. Every single fault changes what one
// net reads: a stuck net reads all 0 or all 1, which no code is; two shorted nets read
// the AND (or OR) of their codes on both halves, which equals neither code, since codes
// are unique and the complement half tells a code from any code it covers; a crossed
// wire reads another net's code. Only when a direction reads wrong does the check apply
// diagnosis vectors: all high, all low, a walking zero and a walking one (N each). A net
// reads low under exactly the walking zeros of the nets wired-AND to it (high under
// exactly the walking ones for a wired OR), so the set of nets each line answers to
// names the fault: itself alone is a pass, another net alone is a crossed wire, itself
// and others a short, none a stuck line.
//
// With pull-ups on the inputs and an 8255 reading back its output latch, a broken wire
// floats high and reads exactly as a line stuck high, so it is reported as stuck-high
// with a detail that says it may be an open wire; Outcome::Open is never concluded.
//
// Before driving anything the check makes sure a card answers at the base (port A as an
// output reads back its latch; an empty bus reads FF and keeps nothing). Whatever the
// verdict, and when cancelled, it leaves every port an input (control word 9B hex).
class CardCheck {
public:
    struct Options {
        std::int16_t base = card::kFirstBase;
        card::Plug plug;
        int settleMicroseconds = kDefaultSettleMicroseconds;
    };
    using Settle = std::function<void(int microseconds)>;

    CardCheck(card::PortDriver& driver, Options options, Settle settle = nullptr);
    ~CardCheck();
    CardCheck(const CardCheck&) = delete;
    CardCheck& operator=(const CardCheck&) = delete;

    // Applies the next vector; false once the check has finished.
    bool step();
    // Runs every remaining step.
    const CheckResult& run();
    // Ends the check at its next step: ports left as inputs, not tested, for reason.
    void cancel(std::string reason);

    bool finished() const { return finished_; }
    const CheckResult& result() const { return result_; }
    // Vectors applied so far against those planned (the plan grows when diagnosing).
    double progress() const;

private:
    struct Phase;
    struct Vector {
        std::vector<int> drive; // level per driven net
    };

    void planPhases();
    bool presence();
    bool applyVector(Phase& phase, const Vector& vector);
    void finishPhase(Phase& phase);
    bool detectionFailed(const Phase& phase) const;
    void diagnose(const Phase& phase);
    void conclude();
    void end(Verdict verdict, std::string reason = {});
    bool write(std::int16_t port, std::int16_t value);
    bool read(std::int16_t port, std::int16_t& value);
    bool driverFailed(const std::string& what);

    card::PortDriver& driver_;
    Options options_;
    Settle settle_;
    std::vector<Phase> phases_;
    std::size_t phase_ = 0;
    std::size_t next_ = 0;
    bool presenceChecked_ = false;
    bool finished_ = false;
    std::string cancelReason_;
    CheckResult result_;
};

} // namespace check
