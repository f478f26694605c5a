// The loopback plug: the names the command line and the windows read, and the lines each
// cable joins.
#include "card/lines.h"
#include "card/plug.h"

#include <gtest/gtest.h>

namespace {

// A row has either cables and an empty error, or an error and no cables.
struct PlugCase {
    const char* list;
    std::vector<std::string> cables;
    const char* error;
};

void PrintTo(const PlugCase& c, std::ostream* os) {
    *os << '"' << c.list << '"';
}

class ParsePlug : public ::testing::TestWithParam<PlugCase> {};

TEST_P(ParsePlug, KnowsTheCablesAndRefusesALineTwice) {
    const card::OrRefused<card::Plug> parsed = card::Plug::parse(GetParam().list);
    EXPECT_EQ(parsed.refusal().reason(), GetParam().error);
    // A refused parse holds no plug to read names from, so it is compared as an empty list; a row
    // that expects a refusal therefore also fails if a plug comes back.
    EXPECT_EQ(parsed ? parsed->names() : std::vector<std::string>{}, GetParam().cables);
}

// Spaces around the list are ignored. When two cables overlap, the message names the lowest shared
// line and both cables: A-B and B-C meet on the whole of port B, so B0 is reported. Repeating a
// cable counts as an overlap with itself.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParsePlug,
    ::testing::Values(PlugCase{"A-B,CL-CH", {"A-B", "CL-CH"}, ""}, PlugCase{" A-C ", {"A-C"}, ""},
                      PlugCase{"B-C", {"B-C"}, ""},
                      PlugCase{"A-B,B-C", {}, "line B0 is in two cables, A-B and B-C"},
                      PlugCase{"A-C,CL-CH", {}, "line C0 is in two cables, A-C and CL-CH"},
                      PlugCase{"A-B,A-B", {}, "line A0 is in two cables, A-B and A-B"},
                      PlugCase{"A-D", {}, "unknown cable 'A-D' (known: A-B, A-C, B-C, CL-CH)"},
                      PlugCase{"", {}, "unknown cable '' (known: A-B, A-C, B-C, CL-CH)"}));

// Each cable's pairs, written out line by line rather than worked out as the plug does.
TEST(Plug, JoinsEachCablesLinesBitForBit) {
    // The pairs are samples that include each cable's first and last line; the count of wired
    // lines below covers the rest.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>
        cables{{"A-B", {{"A0", "B0"}, {"A3", "B3"}, {"A7", "B7"}}},
               {"A-C", {{"A0", "C0"}, {"A5", "C5"}, {"A7", "C7"}}},
               {"B-C", {{"B0", "C0"}, {"B6", "C6"}, {"B7", "C7"}}},
               {"CL-CH", {{"C0", "C4"}, {"C1", "C5"}, {"C3", "C7"}}}};
    for (const auto& [name, pairs] : cables) {
        SCOPED_TRACE(name);
        const card::Plug plug = *card::Plug::parse(name);
        int wired = 0;
        for (int line = 0; line < card::kLines; ++line) {
            // wires() adds 1 for each line in a cable, so both ends of a wire count: eight wires
            // give 16, and the four of CL-CH give 8.
            wired += plug.wires(line);
        }
        EXPECT_EQ(wired, std::string(name) == "CL-CH" ? 8 : 16);
        for (const auto& [a, b] : pairs) {
            const int x = *card::parseLineName(a);
            const int y = *card::parseLineName(b);
            // The partner is asked from both ends, since a table filled in one direction only
            // would pass half of these checks.
            EXPECT_EQ(plug.partner(x), y) << a;
            EXPECT_EQ(plug.partner(y), x) << b;
        }
    }
    const card::Plug usual = *card::Plug::parse(card::kDefaultPlug);
    EXPECT_EQ(usual.text(), "A-B,CL-CH");
    for (int line = 0; line < card::kLines; ++line) {
        // A-B takes 16 lines and CL-CH the 8 of port C, so the default plug leaves none of the 24
        // unused.
        EXPECT_TRUE(usual.wires(line)) << card::lineName(line);
    }
    // A plug with no cables answers -1 for a line without a partner, which keeps 0 free to mean
    // line A0.
    EXPECT_EQ(card::Plug().partner(0), -1);
    EXPECT_TRUE(card::Plug().text().empty());
}

TEST(Plug, EveryOfferedPlugReadsBackAsWritten) {
    for (const char* offered : card::kOfferedPlugs) {
        const card::OrRefused<card::Plug> plug = card::Plug::parse(offered);
        // This must stop the test on a refusal, because the next line reads the plug through the
        // result.
        ASSERT_TRUE(plug) << offered;
        EXPECT_EQ(plug->text(), offered);
    }
}

TEST(Lines, PackPortsAndMasksAgree) {
    // Port A is the low byte, B the middle one and C the high one, so the arguments appear in
    // reverse order in the hex value.
    EXPECT_EQ(card::packPorts(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(card::portByteOf(0x563412, card::Port::B), 0x34);
    EXPECT_EQ(card::portLines(card::Port::A) | card::portLines(card::Port::B) |
                  card::portLines(card::Port::C),
              card::kAllLines);
    EXPECT_EQ(card::groupLines(card::Group::CLow) | card::groupLines(card::Group::CHigh),
              card::portLines(card::Port::C));
    EXPECT_EQ(card::groupOf(*card::parseLineName("C3")), card::Group::CLow);
    EXPECT_EQ(card::groupOf(*card::parseLineName("C4")), card::Group::CHigh);
    // Each group alone an output, as the 8255's control word bits give it.
    EXPECT_EQ(card::modeControl(card::groupBit(card::Group::B)), 0x99);
    // The argument is a mask of the groups that are outputs. With none the word is 0x9B, and each
    // output clears its own input bit: 1 for C's lower half gives 0x9A, 8 for its upper half 0x93,
    // and 2 for port B 0x99.
    EXPECT_EQ(card::modeControl(card::groupBit(card::Group::CLow)), 0x9A);
    EXPECT_EQ(card::modeControl(card::groupBit(card::Group::CHigh)), 0x93);
    // With the four groups as outputs, only the mode set flag, 0x80, is left.
    EXPECT_EQ(card::modeControl(0xF), 0x80);
}

} // namespace
