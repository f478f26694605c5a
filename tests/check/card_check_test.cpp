// The Card Check on the simulated card, against faults put on it: every single stuck
// line, every pairwise short (and every one that takes time to act), crossed and broken
// wires, on every plug. What each pin
// should show is worked out here from the plug and the fault alone, not from the check.
#include "check/card_check.h"
#include "simulated_card/simulated_card.h"
#include "support/recording_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

namespace {

using check::Outcome;
using Fault = simulated::SimulatedCard::Fault;
using Kind = simulated::SimulatedCard::FaultKind;
using Card = simulated::SimulatedCard;

card::Plug wiring(const std::string& list) {
    const card::OrRefused<card::Plug> parsed = card::Plug::parse(list);
    EXPECT_TRUE(parsed) << parsed.refusal().reason();
    return parsed ? *parsed : card::Plug();
}

Fault fault(Kind kind, int pin, int other = 0) {
    return {kind, pin, other};
}

struct Expected {
    Outcome outcome;
    std::vector<int> with;
    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Expected& e) {
    os << check::outcomeName(e.outcome);
    for (const int p : e.with) {
        os << ' ' << card::lineName(p);
    }
    return os;
}

// What each pin should show, from the plug and the fault alone.
std::array<Expected, card::kLines> expectedFor(const card::Plug& w, const Fault& f) {
    std::array<Expected, card::kLines> e{};
    for (int p = 0; p < card::kLines; ++p) {
        e[std::size_t(p)] = {w.partner(p) >= 0 ? Outcome::Pass : Outcome::Unused, {}};
    }
    const int x = f.line;
    const int y = f.otherLine;
    const auto net = [&](int p) {
        std::vector<int> pins{p};
        if (w.partner(p) >= 0) {
            pins.push_back(w.partner(p));
        }
        std::sort(pins.begin(), pins.end());
        return pins;
    };
    const auto set = [&](int p, Outcome o, std::vector<int> with = {}) {
        std::sort(with.begin(), with.end());
        e[std::size_t(p)] = {o, with};
    };
    switch (f.kind) {
    case Kind::StuckHigh:
    case Kind::StuckLow:
        if (w.partner(x) >= 0 || f.kind == Kind::StuckLow) { // an unused line floats high anyway
            for (const int p : net(x)) {
                set(p, f.kind == Kind::StuckHigh ? Outcome::StuckHigh : Outcome::StuckLow);
            }
        }
        break;
    case Kind::Open:
        if (w.partner(x) >= 0) {
            for (const int p : net(x)) {
                set(p, Outcome::StuckHigh); // a broken wire floats high
            }
        }
        break;
    case Kind::Short:
    case Kind::SlowShort:
        // Lines in no cable are driven group by group, so a short between two of them
        // shows unless both sit in one group (outputs together, or inputs together). One
        // that acts only at the margin pass's settle names the same pins, as marginal.
        if (net(x) != net(y) &&
            (w.partner(x) >= 0 || w.partner(y) >= 0 || card::groupOf(x) != card::groupOf(y))) {
            const Outcome shown = f.kind == Kind::Short ? Outcome::Short : Outcome::Marginal;
            for (const int p : net(x)) {
                set(p, shown, net(y));
            }
            for (const int p : net(y)) {
                set(p, shown, net(x));
            }
        }
        break;
    case Kind::Crossed:
        set(x, Outcome::Crossed, {w.partner(y)});
        set(y, Outcome::Crossed, {w.partner(x)});
        set(w.partner(x), Outcome::Crossed, {y});
        set(w.partner(y), Outcome::Crossed, {x});
        break;
    default:
        break;
    }
    return e;
}

struct CheckRun {
    check::CheckResult result;
    testing_support::RecordingDriver::Call last;
};

// At a settle of 0: a slow short (500 us) never acts at the settle chosen, and always at
// the margin pass's (1 ms). The card's clock moves only when the check waits.
CheckRun runCheck(const card::Plug& w, const std::vector<Fault>& faults, bool highWins = false) {
    Card card;
    Card::Clock::time_point now{};
    card.setClock([&now] { return now; });
    card.setPlug(w);
    card.setFaults(faults);
    card.setHighWins(highWins);
    testing_support::RecordingDriver recorder(&card);
    check::CardCheck run(recorder, {0x300, w, 0}, [&now](int us) {
        now += std::chrono::microseconds(us);
        return true;
    });
    CheckRun r{run.run(), recorder.calls.back()};
    EXPECT_EQ(r.result.driverCalls, int(recorder.calls.size()));
    return r;
}

std::string name(const Fault& f) {
    static const std::map<Kind, const char*> kinds{
        {Kind::None, "none"},           {Kind::StuckHigh, "stuck-high"},
        {Kind::StuckLow, "stuck-low"},  {Kind::Short, "short"},
        {Kind::Crossed, "crossed"},     {Kind::Open, "open"},
        {Kind::SlowShort, "slow-short"}};
    std::string text = kinds.at(f.kind);
    text += ":" + card::lineName(f.line);
    if (f.kind == Kind::Short || f.kind == Kind::Crossed || f.kind == Kind::SlowShort) {
        text += "," + card::lineName(f.otherLine);
    }
    return text;
}

// The faults of one kind, every one the plug can have.
std::vector<Fault> generated(Kind kind, const card::Plug& w) {
    std::vector<Fault> faults;
    for (int a = 0; a < card::kLines; ++a) {
        if (kind == Kind::StuckHigh || kind == Kind::StuckLow || kind == Kind::Open) {
            faults.push_back(fault(kind, a));
        }
        for (int b = a + 1; b < card::kLines; ++b) {
            if (kind == Kind::Short || kind == Kind::SlowShort) {
                faults.push_back(fault(kind, a, b));
            }
            // Two wires swapped: both pins on the same side of one cable.
            if (kind == Kind::Crossed && w.partner(a) >= 0 && w.partner(b) >= 0) {
                for (const card::Cable& cable : w.cables()) {
                    for (const int side : {cable.first, cable.second}) {
                        if (a >= side && b < side + cable.count) {
                            faults.push_back(fault(kind, a, b));
                        }
                    }
                }
            }
        }
    }
    return faults;
}

struct TableCase {
    const char* wiring;
    Kind kind;
    bool highWins = false; // outputs fighting on a net: high wins instead of low
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.wiring << " " << name(Fault{c.kind, 0, 0}) << (c.highWins ? " high wins" : "");
}

class CheckDiagnosis : public ::testing::TestWithParam<TableCase> {};

TEST_P(CheckDiagnosis, NamesExactlyTheNetsInvolvedAndTheKind) {
    const card::Plug w = wiring(GetParam().wiring);
    const auto faults = generated(GetParam().kind, w);
    ASSERT_FALSE(faults.empty());
    for (const Fault& f : faults) {
        SCOPED_TRACE(name(f));
        const CheckRun r = runCheck(w, {f}, GetParam().highWins);
        const auto expected = expectedFor(w, f);
        bool anyFault = false;
        for (int p = 0; p < card::kLines; ++p) {
            const check::PinResult& got = r.result.pins[std::size_t(p)];
            EXPECT_EQ((Expected{got.outcome, got.with}), expected[std::size_t(p)])
                << card::lineName(p) << ": " << got.detail;
            anyFault = anyFault || (expected[std::size_t(p)].outcome != Outcome::Pass &&
                                    expected[std::size_t(p)].outcome != Outcome::Unused);
        }
        EXPECT_EQ(r.result.verdict, anyFault ? check::Verdict::Fail : check::Verdict::Pass);
        EXPECT_EQ(r.last, testing_support::out(0x303, 0x9B)) << "every port left an input";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlug, CheckDiagnosis, ::testing::ValuesIn([] {
        std::vector<TableCase> cases;
        for (const char* w : {"A-B,CL-CH", "A-B", "A-C", "B-C", "CL-CH"}) {
            for (const Kind k : {Kind::StuckHigh, Kind::StuckLow, Kind::Short, Kind::Crossed,
                                 Kind::Open, Kind::SlowShort}) {
                cases.push_back({w, k});
            }
            // Where high wins, the walking ones name the shorts.
            for (const Kind k : {Kind::Short, Kind::Crossed, Kind::SlowShort}) {
                cases.push_back({w, k, true});
            }
        }
        return cases;
    }()),
    [](const ::testing::TestParamInfo<TableCase>& info) {
        std::string n = std::string(info.param.wiring) + "_" + name(Fault{info.param.kind}) +
                        (info.param.highWins ? "_high_wins" : "");
        std::replace_if(
            n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
        return n + "_" + std::to_string(info.index);
    });

TEST(CardCheck, AGoodCardPassesWithTheTrueAndComplementCodesAlone) {
    const card::Plug w = wiring(card::kDefaultPlug);
    const CheckRun r = runCheck(w, {});
    EXPECT_EQ(r.result.verdict, check::Verdict::Pass);
    // 12 nets a direction: 4 code bits (2^4 >= 12 + 2), their complements, two directions.
    EXPECT_EQ(r.result.vectors, 2 * 2 * 4);
    // The probe: each of the four groups alone, two patterns each.
    EXPECT_EQ(r.result.probeVectors, 4 * 2);
    // The margin pass: the true half of each direction's codes.
    EXPECT_EQ(r.result.marginVectors, 2 * 4);
    EXPECT_EQ(r.result.marginSettleMicroseconds, 1000);
    ASSERT_TRUE(r.result.plugFound);
    EXPECT_EQ(r.result.plugFound->text(), "A-B,CL-CH");
    for (const auto& pin : r.result.pins) {
        EXPECT_EQ(pin.outcome, Outcome::Pass);
    }
}

TEST(CardCheck, TwoFaultsAtOnceFail) {
    const card::Plug w = wiring(card::kDefaultPlug);
    const std::vector<std::vector<Fault>> pairs{
        {fault(Kind::StuckLow, 0), fault(Kind::StuckHigh, 9)},
        {fault(Kind::Short, 1, 2), fault(Kind::Short, 17, 18)},
        {fault(Kind::Crossed, 4, 5), fault(Kind::Open, 20)},
        {fault(Kind::Short, 3, 4), fault(Kind::StuckLow, 5)},
    };
    for (const auto& faults : pairs) {
        SCOPED_TRACE(name(faults[0]) + " and " + name(faults[1]));
        EXPECT_EQ(runCheck(w, faults).result.verdict, check::Verdict::Fail);
    }
}

TEST(CardCheck, NoCardIsNotTestedAndTouchesOnlyTheProbe) {
    const CheckRun r = runCheck(wiring(card::kDefaultPlug), {Fault{Kind::NoCard}});
    EXPECT_EQ(r.result.verdict, check::Verdict::NotTested);
    EXPECT_NE(r.result.reason.find("no card answers at 300 hex"), std::string::npos)
        << r.result.reason;
    EXPECT_EQ(r.result.vectors, 0);
    EXPECT_EQ(r.last, testing_support::out(0x303, 0x9B));
}

TEST(CardCheck, ADriverFailureIsNotTestedInItsWords) {
    testing_support::RecordingDriver failing;
    failing.writeStatus = -1;
    failing.failureText = "ioperm refused";
    check::CardCheck run(failing, {0x310, wiring("A-B"), 0});
    const check::CheckResult& r = run.run();
    EXPECT_EQ(r.verdict, check::Verdict::NotTested);
    EXPECT_NE(r.reason.find("writing 8B hex to 0x313: ioperm refused"), std::string::npos)
        << r.reason;
    EXPECT_EQ(failing.calls.back(), testing_support::out(0x313, 0x9B));
}

// Stopped in the probe, in the first direction, once the first direction has passed, and
// in the margin pass: no pin the check did not finish is ever shown as passed.
TEST(CardCheck, ACancelledCheckLeavesEveryPortAnInputAndNoPinPassed) {
    for (const int steps : {1, 4, 8, 4 + 8 + 2, 4 + 8 + 8 + 3}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        Card card;
        card.setPlug(wiring("A-B"));
        testing_support::RecordingDriver recorder(&card);
        check::CardCheck run(recorder, {0x300, wiring("A-B"), 0});
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(run.step());
        }
        run.cancel("interrupted");
        EXPECT_FALSE(run.step());
        EXPECT_EQ(run.result().verdict, check::Verdict::NotTested);
        EXPECT_EQ(run.result().reason, "interrupted");
        EXPECT_EQ(recorder.calls.back(), testing_support::out(0x303, 0x9B));
        EXPECT_EQ(card.controlRegister(), 0x9B);
        for (int p = 0; p < card::kLines; ++p) {
            EXPECT_EQ(run.result().pins[std::size_t(p)].outcome,
                      p < 16 ? Outcome::NotTested : Outcome::Unused)
                << card::lineName(p);
        }
    }
}

// A settle cut short (an ending signal came during it) at every settle of the check, the
// probe's, the vectors' and the margin pass's: nothing is read after it, the step that
// cut it concludes nothing, and the next step ends the check not tested with every port
// an input, for the reason given meanwhile or, with none given, for its own.
TEST(CardCheck, ASettleCutShortReadsNothingMoreAndEndsTheCheckNotTested) {
    const card::Plug plug = wiring("A-B");
    int settles = 0;
    {
        Card card;
        card.setPlug(plug);
        check::CardCheck whole(card, {0x300, plug, 100}, [&settles](int) {
            ++settles;
            return true;
        });
        ASSERT_EQ(whole.run().verdict, check::Verdict::Pass);
    }
    ASSERT_EQ(settles, 8 + 22 + 11) << "the probe's, the vectors' and the margin pass's";
    for (int cut = 1; cut <= settles; ++cut) {
        for (const bool reasonGiven : {true, false}) {
            SCOPED_TRACE("cut at settle " + std::to_string(cut) +
                         (reasonGiven ? ", a reason given" : ", none given"));
            Card card;
            card.setPlug(plug);
            testing_support::RecordingDriver recorder(&card);
            int settled = 0;
            std::size_t callsAtCut = 0;
            check::CardCheck run(recorder, {0x300, plug, 100}, [&](int us) {
                EXPECT_EQ(us, ++settled > 8 + 22 ? 1000 : 100);
                if (settled == cut) {
                    callsAtCut = recorder.calls.size();
                    return false;
                }
                return true;
            });
            while (settled < cut) {
                ASSERT_TRUE(run.step()) << "the check ended before the settle to cut";
            }
            EXPECT_FALSE(run.finished()) << "the step that cut the settle concluded";
            EXPECT_EQ(recorder.calls.size(), callsAtCut) << "read after the settle was cut";
            if (reasonGiven) {
                run.cancel("interrupted (Ctrl+C)");
            }
            EXPECT_FALSE(run.step());
            EXPECT_EQ(settled, cut);
            const check::CheckResult& r = run.result();
            EXPECT_EQ(r.verdict, check::Verdict::NotTested);
            EXPECT_EQ(r.reason, reasonGiven ? "interrupted (Ctrl+C)"
                                            : "stopped: the program was asked to end");
            ASSERT_EQ(recorder.calls.size(), callsAtCut + 1) << "only control word 9B after it";
            EXPECT_EQ(recorder.calls.back(), testing_support::out(0x303, 0x9B));
            EXPECT_EQ(card.controlRegister(), 0x9B);
            EXPECT_EQ(r.driverCalls, int(recorder.calls.size()));
            for (int p = 0; p < card::kLines; ++p) {
                EXPECT_EQ(r.pins[std::size_t(p)].outcome,
                          p < 16 ? Outcome::NotTested : Outcome::Unused)
                    << card::lineName(p);
            }
        }
    }
}

TEST(CardCheck, ProgressOnlyGoesUpThoughTheDiagnosisGrowsThePlan) {
    Card card;
    card.setPlug(wiring(card::kDefaultPlug));
    card.setFaults({fault(Kind::Short, 1, 2), fault(Kind::StuckLow, 20)});
    check::CardCheck run(card, {0x300, wiring(card::kDefaultPlug), 0});
    double last = run.progress();
    EXPECT_EQ(last, 0.0);
    int steps = 0;
    while (run.step()) {
        EXPECT_GE(run.progress(), last);
        EXPECT_LT(run.progress(), 1.0);
        last = run.progress();
        ++steps;
    }
    EXPECT_EQ(run.progress(), 1.0);
    EXPECT_GT(steps, 30);
}

} // namespace
