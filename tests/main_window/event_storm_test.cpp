// Seeded random storms of user events and timer ticks over both windows. After every
// event the windows and every call that reached the card are checked against what the
// tester must never do. A failing seed prints the shortest event list that still
// fails.
//
//   event_storm_test [--seed N] [--events N] [QtTest options]
#include "support/tester_windows.h"

#include "toolkit/led_indicator.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

using testing_support::RecordingDriver;
using testing_support::TesterWindows;

namespace {

// Set by main before the tests run and read by the _data method. Empty means the four fixed seeds;
// a given value, even 0, replaces them.
std::optional<std::uint32_t> seedOption;
int eventsPerSeed = 20000;

// The order is shared by three lists: a Kind's number is its index in kKindNames and in the
// weights in generate. Bit is 6, so it takes the name "bit" and the weight 25. A new kind needs an
// entry at the same position in both.
enum class Kind { Type, Backspace, Enter, Toggle, Option, Ok, Bit, AutoTest, Clock, Tick, Relock };
struct Event {
    Kind kind;
    // Its meaning depends on kind: an index into kTypeable for Type, 1 to 6 for Option, 1 to 24
    // for Bit, an index into kAddresses for Relock, and 0 and unread for the others.
    int arg;
};

const char* const kKindNames[] = {"type", "backspace", "enter", "toggle", "option", "ok",
                                  "bit",  "autotest",  "clock", "tick",   "relock"};
// Hex digits in both cases, plus G, a point and a space, which are not hex. The second 3 gives
// that digit two chances in 26.
const QString kTypeable = QStringLiteral("0123456789abcdefABCDEFG. 3");
// 0x31F is the highest base whose control port, base + 3 = 0x322, still passes
// checkCallsStayOnTheCard. 0x400 lies past that limit, so a card call made there would fail the
// storm.
const std::array<const char*, 5> kAddresses{"300", "31F", "30a", "310", "400"};

// Gives one line of the failure report: Bit with arg 7 reads "bit Command7", Relock with arg 1
// reads "relock 31F".
std::string describe(const Event& e) {
    std::string text = kKindNames[static_cast<int>(e.kind)];
    switch (e.kind) {
    case Kind::Type:
        return text + " '" + kTypeable.at(e.arg).toLatin1() + "'";
    case Kind::Option:
        return text + " Option" + std::to_string(e.arg);
    case Kind::Bit:
        return text + " Command" + std::to_string(e.arg);
    case Kind::Relock:
        return text + " " + kAddresses[static_cast<std::size_t>(e.arg)];
    default:
        return text;
    }
}

// Every draw comes from the one generator, in order, so a seed gives the same list again and a
// larger count only extends it. One draw more or less changes all events after it for that seed.
// The list is made without looking at the windows, so events may find nothing to act on; perform
// lets those pass.
std::vector<Event> generate(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    // Ticks and bit clicks dominate, as on a bench; the lock and dialog come often enough
    // to move between every state.
    std::discrete_distribution<int> kind({10, 2, 4, 5, 6, 4, 25, 4, 3, 30, 4});
    std::vector<Event> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<Kind>(kind(random));
        int arg = 0;
        switch (k) {
        case Kind::Type:
            // Both bounds of this distribution are included, hence the size less one.
            arg = std::uniform_int_distribution<int>(0, int(kTypeable.size()) - 1)(random);
            break;
        case Kind::Option:
            arg = std::uniform_int_distribution<int>(1, 6)(random);
            break;
        case Kind::Bit:
            arg = std::uniform_int_distribution<int>(1, 24)(random);
            break;
        case Kind::Relock:
            arg = std::uniform_int_distribution<int>(0, int(kAddresses.size()) - 1)(random);
            break;
        default:
            break;
        }
        events.push_back({k, arg});
    }
    return events;
}

// Plays events on fresh windows, checking after each one.
class Storm {
public:
    // Slot 0 stays null, so that the index equals the number in the Shape name.
    Storm() {
        for (int n = 1; n <= 24; ++n) {
            shapes_[static_cast<std::size_t>(n)] =
                windows_.form->findChild<toolkit::LedIndicator*>(QStringLiteral("Shape%1").arg(n));
        }
    }

    // The index of the first event after which a check fails, and why.
    std::optional<std::pair<std::size_t, std::string>> play(const std::vector<Event>& events) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Stops at the first failure; the events after it are not played, and the index lets
            // callers cut the list there.
            if (auto failure = apply(events[i])) {
                return std::make_pair(i, *failure);
            }
        }
        return std::nullopt;
    }

private:
    // From the indicators found once, not searched for after every event.
    int shownByte(int port) const {
        // Bit 0 of the port is bit 0 of the result: with only bits 0 and 3 lit, 1 | 8 gives 9.
        // Whatever is not kLit counts as dark, so an odd fill value passes here unnoticed and
        // checkLedStates has to look for it.
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const auto n = std::size_t(testing_support::shapeNumber(port, bit));
            byte |= (shapes_[n]->fillStyle() == card::kLit) << bit;
        }
        return byte;
    }
    std::int16_t portAddress(int port) const {
        return windows_.form->fields()[static_cast<card::Port>(port)];
    }
    bool isOutput(int port) const { return windows_.form->isOutput(static_cast<card::Port>(port)); }
    // A null pointer counts as not visible, so an event for a button that cannot be found is
    // skipped like one for a hidden or disabled button.
    bool visible(QWidget* w) const { return w && w->isVisible() && w->isEnabled(); }

    void click(QWidget* w) {
        if (visible(w)) {
            QTest::mouseClick(w, Qt::LeftButton);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (windows_.text1()->isEnabled()) { // nobody can type into a disabled box
            QTest::keyClick(windows_.text1(), k, mods);
        }
    }

    // An event that the present state does not allow does nothing instead of failing. That is what
    // lets shrink take out any run: the events left over still play, even if the one that opened
    // the dialog or unlocked the box is gone.
    void perform(const Event& e) {
        switch (e.kind) {
        case Kind::Type:
            if (windows_.text1()->isEnabled()) {
                QTest::keyClicks(windows_.text1(), QString(kTypeable.at(e.arg)));
            }
            break;
        case Kind::Backspace:
            key(Qt::Key_Backspace);
            break;
        case Kind::Enter:
            key(Qt::Key_Return);
            break;
        case Kind::Toggle:
            click(windows_.check1());
            break;
        case Kind::Option:
            click(windows_.inDialog<QPushButton>(("Option" + std::to_string(e.arg)).c_str()));
            break;
        case Kind::Ok:
            click(windows_.inDialog<QPushButton>("Command1"));
            break;
        case Kind::Bit:
            click(windows_.bitButton(e.arg));
            break;
        case Kind::AutoTest:
            click(windows_.command25());
            break;
        case Kind::Clock:
            // Timers are fired by hand, so a storm does not wait for real time and ticks fall
            // exactly where the list has them.
            windows_.timer("Timer1")->fire();
            break;
        case Kind::Tick:
            // Fired whether or not the test runs; apply checks the directions only if Timer2 was
            // enabled before the event.
            windows_.timer("Timer2")->fire();
            break;
        case Kind::Relock:
            if (windows_.text1()->isEnabled()) {
                // Selecting everything and deleting it first makes the box hold just the new
                // address; otherwise it would be added to what earlier Type events left there.
                key(Qt::Key_A, Qt::ControlModifier);
                key(Qt::Key_Backspace);
                QTest::keyClicks(windows_.text1(),
                                 QString::fromLatin1(kAddresses[std::size_t(e.arg)]));
                key(Qt::Key_Return);
            }
            break;
        }
    }

    using Calls = std::vector<RecordingDriver::Call>;

    // Takes what it needs of the state before the event, performs it, then runs all the checks
    // into one stream, so that a single event can report several failures. An empty stream means
    // that it passed.
    std::optional<std::string> apply(const Event& e) {
        const bool testWasRunning = windows_.timer("Timer2")->isEnabled();
        // The recorder's list grows through the whole storm; only the calls from this index on
        // belong to this event.
        const std::size_t firstNew = windows_.card.calls.size();
        // The directions are taken before the event, because the tick has to follow those in force
        // when it began.
        std::array<bool, 3> outputBefore{isOutput(0), isOutput(1), isOutput(2)};
        perform(e);
        // The texts of messages are not checked; they are only cleared so that they do not pile up
        // over the storm.
        windows_.messages.shown.clear();
        const auto& calls = windows_.card.calls;
        const Calls fresh(calls.begin() + long(firstNew), calls.end());
        std::ostringstream why;
        checkCallsStayOnTheCard(fresh, why);
        // Has to run before checkPanelsShowTheLatches, which compares the panels with the latches
        // as this event's writes left them.
        followLatches(e, fresh, why);
        if (e.kind == Kind::Tick && testWasRunning) {
            checkTickFollowsDirections(fresh, outputBefore, why);
        }
        checkLedStates(why);
        if (isReset(e, testWasRunning)) {
            checkReset(fresh, why);
        }
        checkCaptions(why);
        checkPanelsShowTheLatches(why);
        return why.str().empty() ? std::nullopt : std::optional(why.str());
    }

    // Only the card's window is ever addressed, with bytes.
    static void checkCallsStayOnTheCard(const Calls& fresh, std::ostringstream& why) {
        for (const auto& c : fresh) {
            // The value is looked at only for writes; what a read returned is not checked here.
            if (c.port < 0x300 || c.port > 0x322) {
                why << "call to port " << c.port << " outside the card";
            } else if (c.kind == RecordingDriver::Kind::Out && (c.value < 0 || c.value > 255)) {
                why << "value " << c.value << " written to " << c.port;
            }
        }
    }

    // Only OK writes control words, and only the eight mode 0 words; every write after it
    // is what the port now holds.
    void followLatches(const Event& e, const Calls& fresh, std::ostringstream& why) {
        std::size_t portWritesFrom = 0;
        if (e.kind == Kind::Ok && !fresh.empty() &&
            fresh.front().kind == RecordingDriver::Kind::Out && windows_.dialog() &&
            fresh.front().port == windows_.dialog()->fields().CardBase + 3) {
            const int word = fresh.front().value;
            // The mask 0xE4 covers bits 7, 6, 5 and 2: the mode-set flag must be 1 and both
            // groups' mode bits 0. Bits 3 and 0, the two halves of port C, must agree. That leaves
            // three free choices, so eight words: 0x80 and 0x9B pass, 0x81 does not, as it splits
            // port C.
            if ((word & 0xE4) != 0x80 || ((word >> 3) & 1) != (word & 1)) {
                why << "control word " << word << " is not a mode 0 word";
            }
            // Clears first, as the writes that follow in the same click set the latches anew.
            // Starting at 1 then keeps the control word itself out of latch_.
            modeSet(fresh.front().port - 3);
            portWritesFrom = 1;
        }
        for (std::size_t i = portWritesFrom; i < fresh.size(); ++i) {
            if (fresh[i].kind == RecordingDriver::Kind::Out) {
                latch_[fresh[i].port] = fresh[i].value;
            }
        }
    }

    // A tick writes only output ports and reads only input ports.
    void checkTickFollowsDirections(const Calls& fresh, const std::array<bool, 3>& outputBefore,
                                    std::ostringstream& why) const {
        // A call to an address that is none of the three ports is passed over. For a port, "is a
        // write" must equal "was an output", which catches both a write to an input and a read of
        // an output.
        for (const auto& c : fresh) {
            for (int p = 0; p < 3; ++p) {
                if (c.port == portAddress(p) &&
                    (c.kind == RecordingDriver::Kind::Out) != outputBefore[std::size_t(p)]) {
                    why << "tick " << (c.kind == RecordingDriver::Kind::Out ? "wrote" : "read")
                        << " port " << c.port << " against its direction";
                }
            }
        }
    }

    void checkLedStates(std::ostringstream& why) const {
        for (int n = 1; n <= 24; ++n) {
            const card::FillFlag f = shapes_[std::size_t(n)]->fillStyle();
            if (f != 0 && f != 1) {
                why << "Shape" << n << " holds " << f;
            }
        }
    }

    // Called after the event, so the widgets show the new state and only testWasRunning tells the
    // old one. The click that starts the test is therefore no reset.
    bool isReset(const Event& e, bool testWasRunning) const {
        const bool stopped =
            e.kind == Kind::AutoTest && testWasRunning && !windows_.timer("Timer2")->isEnabled();
        // Counts each of these events that leaves the lock unchecked, even if it was unchecked
        // before, so such an event must reset as well.
        const bool unlocked =
            (e.kind == Kind::Toggle || e.kind == Kind::Enter || e.kind == Kind::Relock) &&
            !windows_.check1()->isChecked();
        return stopped || unlocked;
    }

    // After every reset: all dark, outputs written 0, the counter at 0.
    void checkReset(const Calls& fresh, std::ostringstream& why) const {
        for (int n = 1; n <= 24; ++n) {
            if (shapes_[std::size_t(n)]->fillStyle() != card::kDark) {
                why << "Shape" << n << " lit after a reset";
            }
        }
        if (windows_.form->fields().StepValue != 0) {
            why << "StepValue " << windows_.form->fields().StepValue << " after a reset";
        }
        for (int p = 0; p < 3; ++p) {
            // The write of 0 may stand anywhere among the event's calls. A later write of another
            // value is caught by checkPanelsShowTheLatches, since the dark panel then differs from
            // the latch.
            if (isOutput(p) && portAddress(p) != 0 &&
                std::find(fresh.begin(), fresh.end(), testing_support::out(portAddress(p), 0)) ==
                    fresh.end()) {
                why << "output port " << portAddress(p) << " not written 0 by the reset";
            }
        }
    }

    void checkCaptions(std::ostringstream& why) const {
        static const QRegularExpression autoTestCaption(
            QStringLiteral("^(Auto Test|Stop|Stop \\((\\d{1,3}) of (255|0)\\))$"));
        const auto match = autoTestCaption.match(windows_.command25()->text());
        // Group 2 is the step count. Without one it is empty and converts to 0, which passes;
        // "Stop (256 of 255)" fits the pattern and is refused by the limit.
        if (!match.hasMatch() || match.captured(2).toInt() > 255) {
            why << "Auto Test caption \"" << windows_.command25()->text().toStdString() << "\"";
        }
        const QString lock = windows_.check1()->text();
        if (lock != QLatin1String("Lock") && lock != QLatin1String("Locked") &&
            lock != QLatin1String("Unlocked")) {
            why << "lock caption \"" << lock.toStdString() << "\"";
        }
    }

    // What an output panel shows is what its port holds.
    void checkPanelsShowTheLatches(std::ostringstream& why) const {
        // Inputs are left out because latch_ follows only writes.
        for (int p = 0; p < 3; ++p) {
            if (isOutput(p) && portAddress(p) != 0) {
                const auto held = latch_.find(portAddress(p));
                // A port not written yet counts as holding 0.
                const int byte = held == latch_.end() ? 0 : held->second;
                if (shownByte(p) != byte) {
                    why << "port " << portAddress(p) << " shows " << shownByte(p) << " but holds "
                        << byte;
                }
            }
        }
    }

    // A mode-set word clears the output latches of its card.
    void modeSet(int base) {
        // Only the three data ports are cleared. Latches kept under another base address stay as
        // they were.
        for (int offset = 0; offset < 3; ++offset) {
            latch_[static_cast<std::int16_t>(base + offset)] = 0;
        }
    }

    TesterWindows windows_;
    std::array<toolkit::LedIndicator*, 25> shapes_{};
    // The last byte written to each address, built from the recorded calls alone and not from the
    // form's fields, so that the panels are compared with something independent of them.
    std::map<std::int16_t, int> latch_;
};

// Builds new windows for each list, so nothing carries over from one try to the next.
std::optional<std::pair<std::size_t, std::string>> replay(const std::vector<Event>& events) {
    Storm storm;
    return storm.play(events);
}

// Removes ever smaller runs of events while the list still fails.
std::vector<Event> shrink(std::vector<Event> events) {
    // Each round halves the run length: 20 events are tried in runs of 10, 5, 2 and 1. A list of
    // one event, or none, is returned as it is.
    for (std::size_t chunk = events.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t start = 0; start < events.size();) {
            std::vector<Event> candidate(events.begin(), events.begin() + long(start));
            candidate.insert(candidate.end(),
                             events.begin() + long(std::min(events.size(), start + chunk)),
                             events.end());
            // Any failure counts, not just the one first seen. The list is cut after the failing
            // event, and start stays put because the next run has moved into that place; only a
            // run that proves necessary is stepped over.
            if (const auto failure = replay(candidate)) {
                candidate.resize(failure->first + 1);
                events = candidate;
            } else {
                start += chunk;
            }
        }
    }
    return events;
}

} // namespace

class EventStormTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this first and runs the test once for each row. The column's name and type must
    // match the QFETCH there.
    void stormLeavesEverythingConsistent_data() {
        QTest::addColumn<std::uint32_t>("seed");
        if (seedOption) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(*seedOption))) << *seedOption;
            return;
        }
        for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        }
    }

    void stormLeavesEverythingConsistent() {
        QFETCH(std::uint32_t, seed);
        std::vector<Event> events = generate(seed, eventsPerSeed);
        const auto failure = replay(events);
        if (!failure) {
            return;
        }
        // Cutting first saves replays: a failure at index 41 leaves 42 events to shrink instead of
        // the whole list.
        events.resize(failure->first + 1);
        const std::vector<Event> shortest = shrink(events);
        std::string report = "seed " + std::to_string(seed) + " fails after event " +
                             std::to_string(failure->first) + ": " + failure->second +
                             "\nshortest failing list (" + std::to_string(shortest.size()) +
                             " events):";
        for (const Event& e : shortest) {
            report += "\n  " + describe(e);
        }
        // Played once more for its own message, which can differ from the first one because shrink
        // accepts any failure.
        const auto last = replay(shortest);
        report += "\n  -> " + (last ? last->second : std::string("(passes alone)"));
        QFAIL(report.c_str());
    }
};

int main(int argc, char* argv[]) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // The storm's own options are taken out, as QtTest would not know them. One that comes
        // last, with no value after it, is passed on to QtTest.
        if ((arg == "--seed" || arg == "--events") && i + 1 < argc) {
            // Text that is not a decimal number gives 0.
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (arg == "--seed") {
                seedOption = static_cast<std::uint32_t>(value);
            } else {
                eventsPerSeed = static_cast<int>(value);
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    // QApplication keeps references to the count and the array and may remove options of its own,
    // so both are declared before it and the reduced count goes on to qExec.
    QApplication app(restCount, rest.data());
    EventStormTest test;
    return QTest::qExec(&test, restCount, rest.data());
}

#include "event_storm_test.moc"
