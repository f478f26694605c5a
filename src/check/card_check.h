#pragma once

#include "card/address.h"
#include "card/lines.h"
#include "card/plug.h"
#include "card/port_driver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace check {

// Between writing a vector and reading it, unless asked otherwise: enough for a card's
// lines and a short plug; slow or opto-isolated cards want more.
inline constexpr int kDefaultSettleMicroseconds = 100;
// The margin pass waits ten times the settle, and never less than this.
inline constexpr int kLeastMarginSettleMicroseconds = 1000;
// How often the vectors may be run at most (--repeat).
inline constexpr int kMostRepeats = 1000;

// What the check found on one pin.
enum class Outcome {
    Pass,
    StuckHigh,
    StuckLow,
    Short,
    Crossed,
    Open,
    Unused,          // in no cable of the plug
    Marginal,        // read otherwise at a much longer settle
    Intermittent,    // read otherwise from one run of the vectors to the next
    NotTested,       // the check did not finish it, or never reached it
    DeadPort,        // its port does not read back what was written, or ignores its mode
    LatchNotCleared, // a mode set left its output latch set
};
const char* outcomeName(Outcome outcome); // "pass", "stuck-high", ...
// Every outcome, in the order the legends list them.
inline constexpr Outcome kOutcomes[] = {
    Outcome::Pass,         Outcome::StuckHigh, Outcome::StuckLow,
    Outcome::Short,        Outcome::Crossed,   Outcome::Marginal,
    Outcome::Intermittent, Outcome::DeadPort,  Outcome::LatchNotCleared,
    Outcome::NotTested,    Outcome::Unused,    Outcome::Open};
// What each outcome means, in a few words, for the legends.
const char* outcomeMeaning(Outcome outcome);
// One character for the picture of the pins, so a result never rests on colour alone.
const char* outcomeSymbol(Outcome outcome);
// A pin that passed, or that the plug does not wire: neither fails the card.
bool isFault(Outcome outcome);

struct PinResult {
    Outcome outcome = Outcome::NotTested;
    std::vector<int> with; // for Short: the pins it is shorted to; Crossed: whose signal it carries
    // Where the readings cannot tell the driver of a net from its receiver, the pins that
    // may be at fault, both named.
    std::vector<int> suspects;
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
    // What a technician should look at besides the pins, such as the base and the plug
    // when nearly every line fails; empty when there is nothing to add.
    std::string hint;
    std::array<PinResult, card::kLines> pins{};
    // The plug the probe found fitted; nothing when the probe did not get that far.
    std::optional<card::Plug> plugFound;
    // The plug the pins were checked against: the one chosen, or the one found where the
    // plug was to be taken as found (plugFromProbe); with none found, no cable.
    card::Plug plug;
    bool plugFromProbe = false;
    int settleMicroseconds = 0;
    int marginSettleMicroseconds = 0;
    int repeat = 1;
    int vectors = 0;       // interconnect test vectors applied: every run, the diagnosis too
    int probeVectors = 0;  // settled reads of the probe of the plug
    int marginVectors = 0; // vectors applied again at the margin settle
    int driverCalls = 0;   // calls into the driver, all of them
};

// The pins' results when the check never ran: every pin the plug wires not tested, the
// others unused (with no plug known, all 24 not tested).
CheckResult notTested(const std::optional<card::Plug>& plug, std::string reason);

// The failing pins in words, one line each, as the window lists them beside the verdict:
// "A3, B3: stuck low (suspects: A3, B3)". Empty for a card that passed.
std::vector<std::string> failureSummary(const CheckResult& result);

// Certifies a card through a loopback plug, pin by pin.
//
// First the probe, which also decides whether a card answers at all. Each of the four
// groups the control word gives a direction (port A, port B, port C's halves) is made the
// only output in turn, every other line an input, so the probe never drives two outputs
// against each other. Two patterns (55, AA) are written to it and another port is written
// the complement: the group must read back its latch (a card answers), another port must
// read its pins, not what was written to it (else the control word is not ours: the card
// is at another base), and a read that gives back the last byte written is an empty bus
// holding its last level. Then the same mode set again must clear its latch. Lines of
// other groups that follow the group's bits show which cables are fitted. No group
// answering is no card; some not answering is a dead port (FAIL); no cable found is
// "no loopback plug found", and a plug other than the one chosen is said so (both not
// tested), unless the plug is to be taken as found.
//
// Then the interconnect test. The plug joins lines pairwise into nets. The check runs
// twice, once with the first side of every cable driving and the second reading, then the
// reverse; lines in no cable are inputs throughout and are read too. In each direction the
// N driven nets get the codes 1..N over k = ceil(log2(N + 2)) vectors, and then their
// complements over k more (the true/complement interconnect test): no code is all 0 or
// all 1, every code is unique. A good card reads back exactly those 2k vectors. Every
// single fault changes what one net reads: a stuck net reads all 0 or all 1, which no code
// is; two shorted nets read the AND (or OR) of their codes on both halves, which equals
// neither code, since codes are unique and the complement half tells a code from any code
// it covers; a crossed wire reads another net's code. Only when a direction reads wrong
// does the check apply diagnosis vectors: all high, all low, a walking zero and a walking
// one (N each). A net reads low under exactly the walking zeros of the nets wired-AND to
// it (high under exactly the walking ones for a wired OR), so the set of nets each line
// answers to names the fault: itself alone is a pass, another net alone is a crossed
// wire, itself and others a short, none a stuck line. A net that reads wrong only when
// one of its ends drives cannot say whether that end's output or the other end's input is
// at fault: both pins are named as suspects.
//
// Lines in no cable are read in every direction, and where they sit in more than one
// group, each such group but the last drives them with codes in turn while the later ones
// read, so shorts between them are found too.
//
// With repeat > 1 the codes are applied that many times; a line that reads otherwise from
// one run to the next is intermittent. Last, the margin pass applies the true half of
// every direction's codes again at a much longer settle (ten times, at least 1 ms): a line
// that reads otherwise there is marginal (slow, or a short that takes time to act). On
// the true half such a short shows on one side only, where one net's code covers the
// other's; so where a line reads otherwise, that direction's diagnosis vectors follow at
// the margin settle too, and both nets of a short they show (and the settle chosen did
// not) are marginal, each naming the other's pins.
//
// With pull-ups on the inputs and an 8255 reading back its output latch, a broken wire
// floats high and reads exactly as a line stuck high, so it is reported as stuck-high
// with a detail that says it may be an open wire; Outcome::Open is never concluded.
//
// Whatever the verdict, and when cancelled, it leaves every port an input (control word
// 9B hex).
class CardCheck {
public:
    struct Options {
        std::int16_t base = card::kFirstBase;
        // Nothing: the plug the probe finds.
        std::optional<card::Plug> plug = *card::Plug::parse(card::kDefaultPlug);
        int settleMicroseconds = kDefaultSettleMicroseconds;
        int repeat = 1;
    };
    // Waits the microseconds between writing and reading. False when it was cut short
    // because the run is to end: the readings after it are not used, and the check ends at
    // its next step, not tested, for the reason cancel() gave by then.
    using Settle = std::function<bool(int microseconds)>;

    CardCheck(card::PortDriver& driver, Options options, Settle settle = nullptr);
    ~CardCheck();
    CardCheck(const CardCheck&) = delete;
    CardCheck& operator=(const CardCheck&) = delete;

    // Applies the next step (a group of the probe, or a vector); false once the check has
    // finished.
    bool step();
    // Runs every remaining step.
    const CheckResult& run();
    // Ends the check at its next step: ports left as inputs, not tested, for reason.
    void cancel(std::string reason);

    bool finished() const { return finished_; }
    const CheckResult& result() const { return result_; }
    // The part of the check done, 0 to 1. It never goes back, though the plan grows when
    // a direction needs diagnosing.
    double progress() const { return progress_; }

    // The margin pass's settle for a settle chosen.
    static int marginSettle(int settleMicroseconds);
    // The record of a check that never ran, for reason: the pins as notTested gives them,
    // and the settle, the margin pass's and the runs it would have used.
    static CheckResult neverRan(const Options& options, std::string reason);

private:
    struct Phase;
    struct Probe;
    struct Vector {
        std::vector<int> drive; // level per driven net
    };

    bool probeGroup(card::Group group);
    bool concludeProbe();
    void planPhases();
    bool applyVector(Phase& phase, const Vector& vector, int settle, std::uint32_t* levels);
    void finishPhase(Phase& phase);
    bool detectionFailed(const Phase& phase) const;
    void findIntermittent(const Phase& phase);
    void diagnose(const Phase& phase);
    bool marginStep();
    std::uint32_t compareMargin(const Phase& phase);
    void findSlowShorts(const Phase& phase);
    static std::vector<Vector> diagnosisVectors(int n);
    static std::optional<PinResult> classifyPin(const Phase& phase,
                                                const std::vector<std::uint32_t>& levels,
                                                std::size_t first, int pin, int ownNet);
    void oneSided();
    void conclude();
    void end(Verdict verdict, std::string reason = {});
    void updateProgress();
    bool write(std::int16_t port, std::int16_t value);
    std::optional<std::int16_t> read(std::int16_t port);
    bool driverFailed(const std::string& what);
    bool settle(int microseconds);

    card::PortDriver& driver_;
    Options options_;
    Settle settle_;
    std::unique_ptr<Probe> probe_;
    std::vector<Phase> phases_;
    std::size_t phase_ = 0;
    std::size_t next_ = 0;
    std::size_t marginPhase_ = 0;
    std::size_t marginNext_ = 0;
    std::int16_t currentControl_ = -1; // the last control word written
    bool plugKnown_ = false;           // chosen, or found
    bool finished_ = false;
    double progress_ = 0;
    std::string cancelReason_;
    bool cutShort_ = false; // a settle ended early: nothing more is read
    std::array<bool, card::kLines> intermittent_{};
    std::array<std::string, card::kLines> marginal_{};
    // The pins each pin is shorted to at the margin settle only: a short that takes time.
    std::array<std::vector<int>, card::kLines> marginWith_{};
    std::uint32_t latchKept_ = 0;
    CheckResult result_;
};

} // namespace check
