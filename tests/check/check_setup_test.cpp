// The Card Check against what a bench gets wrong and what plain vectors cannot see: no plug
// or the wrong one, the wrong base, a dead port, an empty bus that echoes, a fault on one
// side of a net, slow lines and slow shorts, a flipping pin, latches a mode set leaves. Each
// row sets the simulated card up as a bench would be and says what the check must tell.
// Time is the card's own clock, moved on by the check's settle, so nothing here depends
// on how fast the machine is.
#include "check/card_check.h"
#include "simulated_card/simulated_card.h"
#include "support/case_names.h"
#include "support/recording_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace {

using check::Outcome;
using check::Verdict;
using Card = simulated::SimulatedCard;
using Kind = Card::FaultKind;

card::Plug plug(const char* list) {
    return *card::Plug::parse(list);
}

int line(const char* name) {
    return *card::parseLineName(name);
}

// The card on a bench whose clock moves only when the check waits.
struct Bench {
    Bench() {
        card.setClock([this] { return now; });
    }
    check::CheckResult run(const check::CardCheck::Options& options) {
        testing_support::RecordingDriver recorder(&card);
        check::CardCheck check(recorder, options, [this](int us) {
            now += std::chrono::microseconds(us);
            return true;
        });
        const check::CheckResult result = check.run();
        writes = recorder.writes();
        EXPECT_EQ(result.driverCalls, int(recorder.calls.size()));
        EXPECT_EQ(recorder.calls.back(), testing_support::out(std::int16_t(options.base + 3), 0x9B))
            << "every port left an input";
        return result;
    }

    Card::Clock::time_point now = Card::Clock::time_point(std::chrono::hours(1));
    Card card;
    std::vector<testing_support::RecordingDriver::Call> writes; // every write of the last run
};

struct SetupCase {
    const char* name;
    std::function<void(Card&)> setUp;
    check::CardCheck::Options options;
    Verdict verdict;
    const char* reason; // part of the reason, or of the hint where the card fails
    // What the pins must show; every other wired pin passes, every other pin in no cable
    // is unused (with a verdict of not tested: every wired pin not tested).
    std::map<const char*, Outcome> pins;
    std::vector<std::pair<const char*, std::vector<int>>> suspects = {};
    const char* found = nullptr; // the plug the probe found, where it must have found one
    // Words the reason, or the hint, must not say: a cause the bench does not have.
    const char* unsaid = nullptr;
    // Port C is never written: at a wrong base it may be another card's control register.
    bool portCLeftAlone = false;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

check::CardCheck::Options at(std::int16_t base, const char* list = card::kDefaultPlug,
                             int settle = 100, int repeat = 1) {
    return {base, plug(list), settle, repeat};
}

check::CardCheck::Options automatic(int settle = 100) {
    return {0x300, std::nullopt, settle, 1};
}

std::map<const char*, Outcome> all(const char* port, Outcome outcome) {
    std::map<const char*, Outcome> pins;
    static const char* names[3][8] = {{"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"},
                                      {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7"},
                                      {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7"}};
    for (const char* name : names[port[0] - 'A']) {
        pins[name] = outcome;
    }
    return pins;
}

std::map<const char*, Outcome> every(Outcome outcome) {
    std::map<const char*, Outcome> pins = all("A", outcome);
    pins.merge(all("B", outcome));
    pins.merge(all("C", outcome));
    return pins;
}

class CheckSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(CheckSetup, TellsWhatIsWrongWithTheBenchOrTheCard) {
    const SetupCase& c = GetParam();
    Bench bench;
    c.setUp(bench.card);
    const check::CheckResult r = bench.run(c.options);
    EXPECT_EQ(r.verdict, c.verdict) << r.reason;
    const std::string said = r.verdict == Verdict::NotTested ? r.reason : r.hint;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    const card::Plug checked = c.options.plug ? *c.options.plug : r.plug;
    EXPECT_EQ(r.plugFromProbe, !c.options.plug);
    for (int p = 0; p < card::kLines; ++p) {
        const std::string name = card::lineName(p);
        Outcome expected = !checked.wires(p) && (c.options.plug || !r.plug.empty())
                               ? Outcome::Unused
                           : c.verdict == Verdict::NotTested ? Outcome::NotTested
                                                             : Outcome::Pass;
        for (const auto& [pin, outcome] : c.pins) {
            expected = name == pin ? outcome : expected;
        }
        const check::PinResult& got = r.pins[std::size_t(p)];
        EXPECT_EQ(check::outcomeName(got.outcome), std::string(check::outcomeName(expected)))
            << name << ": " << got.detail;
        std::vector<int> suspects;
        for (const auto& [pin, who] : c.suspects) {
            suspects = name == pin ? who : suspects;
        }
        EXPECT_EQ(got.suspects, suspects) << name;
    }
    if (c.unsaid) {
        EXPECT_EQ(said.find(c.unsaid), std::string::npos) << said;
    }
    if (c.portCLeftAlone) {
        for (const auto& call : bench.writes) {
            EXPECT_NE(call.port, c.options.base + 2) << "port C written: " << call.value;
        }
    }
    if (c.found) {
        ASSERT_TRUE(r.plugFound);
        EXPECT_EQ(r.plugFound->text(), c.found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSetup,
    ::testing::Values(
        SetupCase{"no plug fitted", [](Card&) {}, at(0x300), Verdict::NotTested,
                  "no loopback plug found", {}, {}, ""},
        SetupCase{"only the A-B cable of the usual plug",
                  [](Card& card) { card.setPlug(plug("A-B")); }, at(0x300), Verdict::NotTested,
                  "the plug fitted joins A-B, not A-B,CL-CH as chosen", {}, {}, "A-B"},
        SetupCase{"an A-C plug where A-B was chosen",
                  [](Card& card) { card.setPlug(plug("A-C")); }, at(0x300, "A-B"),
                  Verdict::NotTested, "the plug fitted joins A-C, not A-B as chosen", {}, {},
                  "A-C"},
        SetupCase{"the whole plug where A-B alone was chosen",
                  [](Card& card) { card.setPlug(plug("A-B,CL-CH")); }, at(0x300, "A-B"),
                  Verdict::NotTested, "the plug fitted joins A-B,CL-CH, not A-B as chosen", {},
                  {}, "A-B,CL-CH"},
        SetupCase{"the plug taken as found: B-C",
                  [](Card& card) { card.setPlug(plug("B-C")); }, automatic(), Verdict::Pass, "",
                  {}, {}, "B-C"},
        SetupCase{"the plug taken as found: the usual one",
                  [](Card& card) { card.setPlug(plug(card::kDefaultPlug)); }, automatic(),
                  Verdict::Pass, "", {}, {}, "A-B,CL-CH"},
        SetupCase{"the plug taken as found, with none fitted", [](Card&) {}, automatic(),
                  Verdict::NotTested, "no loopback plug found", {}, {}, ""},
        SetupCase{"a card at 300 with port B left driving, checked at 301",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.Out8255(0x303, 0x99); // port B alone an output
                      card.Out8255(0x301, 0x5A);
                  },
                  at(0x301), Verdict::NotTested, "another base", {}},
        SetupCase{"no card", [](Card& card) { card.setFault({Kind::NoCard}); }, at(0x300),
                  Verdict::NotTested, "no card answers at 300 hex", {}},
        SetupCase{"a bus that echoes the last byte written",
                  [](Card& card) { card.setFault({Kind::EchoingBus}); }, at(0x300),
                  Verdict::NotTested, "no card answers at 300 hex: every read gives back the last",
                  {}},
        SetupCase{"port A dead",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::DeadPort, line("A0")});
                  },
                  at(0x300), Verdict::Fail, "dead port", [] {
                      auto pins = every(Outcome::NotTested);
                      for (auto& [pin, outcome] : all("A", Outcome::DeadPort)) {
                          pins[pin] = outcome;
                      }
                      return pins;
                  }()},
        // Port C is driven only once port A or B has answered: silent both, the card may
        // be elsewhere, and port C another card's control register.
        SetupCase{"ports A and B dead: port C left alone, and the words say so",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFaults({{Kind::DeadPort, line("A0")}, {Kind::DeadPort, line("B0")}});
                  },
                  at(0x300), Verdict::NotTested,
                  "a card whose ports A and B are both dead reads the same",
                  {},
                  {},
                  nullptr,
                  nullptr,
                  true},
        SetupCase{"a card at 301 with ports B and C inputs, checked at 302",
                  [](Card& card) {
                      card.setBase(0x301);
                      card.setPlug(plug(card::kDefaultPlug));
                  },
                  at(0x302), Verdict::NotTested, "no card answers at 302 hex", {}, {}, nullptr,
                  nullptr, true},
        SetupCase{"port C dead, on the A-B plug",
                  [](Card& card) {
                      card.setPlug(plug("A-B"));
                      card.setFault({Kind::DeadPort, line("C5")});
                  },
                  at(0x300, "A-B"), Verdict::Fail, "dead port", [] {
                      auto pins = all("A", Outcome::NotTested);
                      pins.merge(all("B", Outcome::NotTested));
                      pins.merge(all("C", Outcome::DeadPort));
                      return pins;
                  }()},
        SetupCase{"A3's output stuck low: A3 or B3",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::OutputStuckLow, line("A3")});
                  },
                  at(0x300), Verdict::Fail, "",
                  {{"A3", Outcome::StuckLow}, {"B3", Outcome::StuckLow}},
                  {{"A3", {3, 11}}, {"B3", {3, 11}}}},
        SetupCase{"B5's output stuck high: A5 or B5",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::OutputStuckHigh, line("B5")});
                  },
                  at(0x300), Verdict::Fail, "",
                  {{"A5", Outcome::StuckHigh}, {"B5", Outcome::StuckHigh}},
                  {{"A5", {5, 13}}, {"B5", {5, 13}}}},
        SetupCase{"port A's outputs stuck low: nearly every line fails",
                  [](Card& card) {
                      card.setPlug(plug("A-B"));
                      std::vector<Card::Fault> faults;
                      for (int bit = 0; bit < 8; ++bit) {
                          faults.push_back({Kind::OutputStuckLow, bit});
                      }
                      card.setFaults(faults);
                  },
                  at(0x300, "A-B"), Verdict::Fail, "nearly every line failed", [] {
                      auto pins = all("A", Outcome::StuckLow);
                      pins.merge(all("B", Outcome::StuckLow));
                      return pins;
                  }(),
                  [] {
                      std::vector<std::pair<const char*, std::vector<int>>> suspects;
                      static const char* names[] = {"A0", "A1", "A2", "A3", "A4", "A5",
                                                    "A6", "A7", "B0", "B1", "B2", "B3",
                                                    "B4", "B5", "B6", "B7"};
                      for (int i = 0; i < 16; ++i) {
                          suspects.push_back({names[i], {i % 8, i % 8 + 8}});
                      }
                      return suspects;
                  }()},
        SetupCase{"C2 needs 500 us, the settle is 100 us: marginal",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::SlowLine, line("C2"), 0, 500});
                  },
                  at(0x300), Verdict::Fail, "", {{"C2", Outcome::Marginal}}},
        SetupCase{"C2 needs 500 us, the settle is 1000 us: passes",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::SlowLine, line("C2"), 0, 500});
                  },
                  at(0x300, card::kDefaultPlug, 1000), Verdict::Pass, "", {}},
        // On the true half only the line pulled the other way reads otherwise (A1's
        // code, 0010, is covered by A2's, 0011); both nets are marginal all the same.
        SetupCase{"a short between A1 and A2 that takes 500 us to act: marginal",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::SlowShort, line("A1"), line("A2"), 500});
                  },
                  at(0x300), Verdict::Fail, "",
                  {{"A1", Outcome::Marginal},
                   {"B1", Outcome::Marginal},
                   {"A2", Outcome::Marginal},
                   {"B2", Outcome::Marginal}}},
        SetupCase{"B4 flips on 5 % of reads, the vectors run 10 times: intermittent",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::Intermittent, line("B4"), 0, 0, 5});
                  },
                  at(0x300, card::kDefaultPlug, 100, 10), Verdict::Fail, "",
                  {{"B4", Outcome::Intermittent}}},
        SetupCase{"a mode set that leaves the latches as they were",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setFault({Kind::LatchesKept});
                  },
                  at(0x300), Verdict::Fail, "", every(Outcome::LatchNotCleared), {}, nullptr,
                  "base"},
        SetupCase{"a good card where high wins",
                  [](Card& card) {
                      card.setPlug(plug(card::kDefaultPlug));
                      card.setHighWins(true);
                  },
                  at(0x300), Verdict::Pass, "", {}, {}, "A-B,CL-CH"},
        SetupCase{"a good card at 31C", [](Card& card) {
                      card.setBase(0x31C);
                      card.setPlug(plug("A-C"));
                  },
                  at(0x31C, "A-C"), Verdict::Pass, "", {}, {}, "A-C"}),
    testing_support::CaseName());

// Whatever plug is fitted and whichever is chosen, no control word the check writes makes
// two lines the fitted plug joins both outputs: the probe drives one group at a time, and
// the vectors run only once the plug is known.
TEST(CardCheck, NeverDrivesTwoOutputsAgainstEachOther) {
    std::vector<const char*> plugs(card::kOfferedPlugs.begin(), card::kOfferedPlugs.end());
    plugs.push_back("");
    for (const char* fitted : plugs) {
        for (const char* chosen : card::kOfferedPlugs) {
            SCOPED_TRACE(std::string(fitted) + " fitted, " + chosen + " chosen");
            Card card;
            const card::Plug onCard = *fitted ? plug(fitted) : card::Plug();
            card.setPlug(onCard);
            testing_support::RecordingDriver recorder(&card);
            check::CardCheck run(recorder, {0x300, plug(chosen), 0});
            const check::CheckResult& r = run.run();
            EXPECT_EQ(r.verdict,
                      onCard.text() == plug(chosen).text() ? Verdict::Pass : Verdict::NotTested);
            for (const auto& call : recorder.writes()) {
                if (call.port != 0x303 || !(call.value & 0x80)) {
                    continue;
                }
                for (int a = 0; a < card::kLines; ++a) {
                    const int b = onCard.partner(a);
                    const auto output = [&call](int pin) {
                        // The control word's input bits: A 10, C-high 08, B 02, C-low 01.
                        static const int inputBit[] = {0x10, 0x02, 0x01, 0x08};
                        return !(call.value & inputBit[int(card::groupOf(pin))]);
                    };
                    EXPECT_FALSE(b >= 0 && output(a) && output(b))
                        << card::lineName(a) << " and " << card::lineName(b) << " both driven by "
                        << std::hex << call.value;
                }
            }
        }
    }
}

// A card whose vectors show a short against pins that themselves pass: a line that
// flipped once during the diagnosis, which the check says, rather than blaming a short.
TEST(CardCheck, ALopsidedShortIsTakenForAnIntermittentPin) {
    // B4 reads wrong once in the codes, which starts the diagnosis, and once more under
    // A0's walking zero, which makes it seem to follow A0's net.
    struct Flaky final : card::PortDriver {
        explicit Flaky(card::PortDriver& inner)
            : inner(inner) {}
        std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
            lastA = port == 0x300 ? value : lastA;
            codesStarted = codesStarted || (port == 0x303 && value == 0x8A); // A, C-low out
            return inner.Out8255(port, value);
        }
        std::int16_t In8255(std::int16_t port) override {
            std::int16_t value = inner.In8255(port);
            if (port == 0x301 && codesStarted) {
                // The fifth read is the first of the complement codes, which the margin
                // pass does not apply again.
                if ((readsOfB == 4 || lastA == 0xFE) && flips < 2) {
                    ++flips;
                    value = std::int16_t(value ^ 0x10);
                }
                ++readsOfB;
            }
            return value;
        }
        card::PortDriver& inner;
        std::int16_t lastA = 0;
        bool codesStarted = false;
        int readsOfB = 0;
        int flips = 0;
    };
    Card card;
    card.setPlug(plug(card::kDefaultPlug));
    Flaky flaky(card);
    check::CardCheck run(flaky, {0x300, plug(card::kDefaultPlug), 0});
    const check::CheckResult& r = run.run();
    ASSERT_EQ(flaky.flips, 2);
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_EQ(r.pins[std::size_t(line("B4"))].outcome, Outcome::Short);
    EXPECT_EQ(r.pins[std::size_t(line("A0"))].outcome, Outcome::Pass);
    EXPECT_NE(r.hint.find("B4 seemed shorted to pins that themselves pass"), std::string::npos)
        << r.hint;
    EXPECT_NE(r.hint.find("intermittent"), std::string::npos) << r.hint;
}

// Ports that read back what was written to them whatever their direction, though a mode
// set clears them: the control word is the card's, so they are its fault, each named.
// A line that flips at the margin settle, once on the true half and once more under A0's
// walking zero there, seems to be shorted to A0's net at the longer settle only: the
// slow-short finder must not take it for one, since A0's net does not follow it back (a
// receiver) or it does not follow A0's net under every vector (a line in no cable).
TEST(CardCheck, ALineFlippingAtTheMarginSettleMarksNoGoodPinAsShorted) {
    struct Row {
        const char* plug;
        const char* flipping;
    };
    for (const Row row : {Row{card::kDefaultPlug, "B4"}, Row{"A-B", "C1"}}) {
        SCOPED_TRACE(std::string(row.plug) + ", " + row.flipping + " flipping");
        const int flipping = line(row.flipping);
        const std::int16_t port = std::int16_t(0x300 + flipping / 8);
        struct Flaky final : card::PortDriver {
            Flaky(card::PortDriver& inner, std::int16_t port, int bit)
                : inner(inner)
                , port(port)
                , bit(bit) {}
            std::int16_t Out8255(std::int16_t at, std::int16_t value) override {
                lastA = at == 0x300 ? value : lastA;
                return inner.Out8255(at, value);
            }
            std::int16_t In8255(std::int16_t at) override {
                std::int16_t value = inner.In8255(at);
                if (at == port && margin) {
                    if ((reads == 0 || lastA == 0xFE) && flips < 2) {
                        ++flips;
                        value = std::int16_t(value ^ (1 << bit));
                    }
                    ++reads;
                }
                return value;
            }
            card::PortDriver& inner;
            std::int16_t port;
            int bit;
            bool margin = false; // set while the check waits the margin pass's settle
            std::int16_t lastA = 0;
            int reads = 0;
            int flips = 0;
        };
        Card card;
        card.setPlug(plug(row.plug));
        Flaky flaky(card, port, flipping % 8);
        check::CardCheck run(flaky, {0x300, plug(row.plug), 100}, [&flaky](int us) {
            flaky.margin = us == check::kLeastMarginSettleMicroseconds;
            return true;
        });
        const check::CheckResult& r = run.run();
        ASSERT_EQ(flaky.flips, 2);
        EXPECT_EQ(r.verdict, Verdict::Fail);
        for (int p = 0; p < card::kLines; ++p) {
            const check::PinResult& got = r.pins[std::size_t(p)];
            if (p == flipping) {
                EXPECT_EQ(got.outcome, Outcome::Marginal) << got.detail;
                EXPECT_TRUE(got.with.empty()) << got.detail;
            } else {
                EXPECT_EQ(got.outcome, plug(row.plug).wires(p) ? Outcome::Pass : Outcome::Unused)
                    << card::lineName(p) << ": " << got.detail;
            }
        }
    }
}

TEST(CardCheck, PortsThatIgnoreTheirDirectionAreDead) {
    struct Latches final : card::PortDriver {
        std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
            if (port == 0x303 && (value & 0x80)) {
                latch = {0, 0, 0};
            } else if (port >= 0x300 && port <= 0x302) {
                latch[std::size_t(port - 0x300)] = std::int16_t(value & 0xFF);
            }
            return 0;
        }
        std::int16_t In8255(std::int16_t port) override {
            return port >= 0x300 && port <= 0x302 ? latch[std::size_t(port - 0x300)] : 0xFF;
        }
        std::array<std::int16_t, 3> latch{};
    } card;
    check::CardCheck run(card, {0x300, plug(card::kDefaultPlug), 0});
    const check::CheckResult& r = run.run();
    EXPECT_EQ(r.verdict, Verdict::Fail);
    for (int p = 0; p < card::kLines; ++p) {
        EXPECT_EQ(r.pins[std::size_t(p)].outcome, p < 16 ? Outcome::DeadPort : Outcome::NotTested)
            << card::lineName(p);
    }
    EXPECT_NE(r.pins[0].detail.find("stays an output whatever the control word says"),
              std::string::npos)
        << r.pins[0].detail;
}

TEST(CardCheck, TheFailingPinsInWords) {
    check::CheckResult r;
    r.verdict = Verdict::Fail;
    for (auto& pin : r.pins) {
        pin.outcome = Outcome::Pass;
    }
    r.pins[3] = {Outcome::StuckLow, {}, {3, 11}, "", true};
    r.pins[11] = {Outcome::StuckLow, {}, {3, 11}, "", true};
    r.pins[4] = {Outcome::Crossed, {13}, {}, "", true};
    r.pins[8] = {Outcome::Short, {9, 1}, {}, "", true};
    r.pins[9] = {Outcome::Short, {0, 8}, {}, "", true};
    r.pins[0] = {Outcome::Short, {9, 1}, {}, "", true};
    r.pins[1] = {Outcome::Short, {0, 8}, {}, "", true};
    r.pins[20] = {Outcome::Short, {16, 21}, {}, "", true}; // its partners pass
    r.pins[22] = {Outcome::Marginal, {}, {}, "", true};
    r.pins[23] = {Outcome::Marginal, {}, {}, "", true};
    r.pins[6] = {Outcome::Marginal, {7, 15}, {}, "", true}; // a short that takes time
    r.pins[14] = {Outcome::Marginal, {7, 15}, {}, "", true};
    r.pins[7] = {Outcome::Marginal, {6, 14}, {}, "", true};
    r.pins[15] = {Outcome::Marginal, {6, 14}, {}, "", true};
    EXPECT_EQ(check::failureSummary(r),
              (std::vector<std::string>{
                  "A0, A1, B0, B1: shorted together",
                  "A3, B3: stuck low (suspects: the fault is in one of A3, B3)",
                  "A4: crossed (carries B5)",
                  "A6, A7, B6, B7: marginal, shorted together at the longer settle only",
                  "C4: short with C0, C5", "C6, C7: marginal"}));
    EXPECT_TRUE(check::failureSummary(check::notTested(std::nullopt, "x")).empty());
}

} // namespace
