/*
 * Checks the parser that turns typed text into a card base address, and the map from a base to its
 * four registers. Chosen texts run first as a table; then each text of up to three characters from
 * printable ASCII and tab goes both to the parser and to a separately written rule, and the two
 * must agree. Wide characters that merely look like digits must be refused.
 */
#include "card/address.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Each char becomes one UTF-16 unit by plain conversion, which is right for ASCII only.
// Beyond-ASCII cases therefore use u"" literals instead of this helper.
std::u16string widen(const std::string& text) {
    return {text.begin(), text.end()};
}

struct AddressCase {
    const char* text;
    std::optional<std::int16_t> address;
};

// GoogleTest finds this by argument lookup and prints the quoted text for a failing case, so a
// trailing space or an empty text stays visible.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseBaseAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseBaseAddress, AcceptsExactlyTheCardWindow) {
    EXPECT_EQ(card::parseBaseAddress(widen(GetParam().text)), GetParam().address)
        << "text \"" << GetParam().text << "\"";
}

// Only the first three characters decide: "3000" gives 0x300 and "31fz" gives 0x31F, while "30 "
// fails on its third character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBaseAddress,
    ::testing::Values(AddressCase{"300", 0x300}, AddressCase{"31F", 0x31F},
                      AddressCase{"31f", 0x31F}, AddressCase{"30a", 0x30A},
                      AddressCase{"310", 0x310}, AddressCase{"309", 0x309},
                      AddressCase{"30A", 0x30A}, AddressCase{"3000", 0x300},
                      AddressCase{"31fz", 0x31F}, AddressCase{"320", std::nullopt},
                      AddressCase{"2FF", std::nullopt}, AddressCase{"400", std::nullopt},
                      AddressCase{"3A0", std::nullopt}, AddressCase{"30G", std::nullopt},
                      AddressCase{"30.", std::nullopt}, AddressCase{"30 ", std::nullopt},
                      AddressCase{"", std::nullopt}, AddressCase{"3", std::nullopt},
                      AddressCase{"31", std::nullopt}, AddressCase{"1F", std::nullopt},
                      AddressCase{" 31", std::nullopt}, AddressCase{"3-1", std::nullopt},
                      AddressCase{"+30", std::nullopt}, AddressCase{"3g0", std::nullopt}));

// An independent statement of the rule: "3", then "0" or "1", then a hex digit.
std::optional<std::int16_t> oracle(const std::string& text) {
    // The length test must come first, since it guards the three index reads. The cast keeps a
    // negative char out of isxdigit, where it would be undefined behaviour.
    if (text.size() < 3 || text[0] != '3' || (text[1] != '0' && text[1] != '1') ||
        !std::isxdigit(static_cast<unsigned char>(text[2]))) {
        return std::nullopt;
    }
    // For "31f" this is 0x300 + 16 * 1 + 15 = 0x31F.
    return static_cast<std::int16_t>(0x300 + 16 * (text[1] - '0') +
                                     std::stoi(std::string(1, text[2]), nullptr, 16));
}

TEST(ParseBaseAddressExhaustive, EveryTextUpToThreeCharactersMatchesTheRule) {
    std::string alphabet;
    for (int c = 0x20; c < 0x7F; ++c) {
        alphabet += static_cast<char>(c);
    }
    alphabet += '\t';
    int accepted = 0;
    // A failed ASSERT_EQ returns from this lambda only, so the loops go on, but the failing text
    // is not counted in accepted.
    const auto check = [&](const std::string& text) {
        const auto expected = oracle(text);
        ASSERT_EQ(card::parseBaseAddress(widen(text)), expected) << "text \"" << text << "\"";
        accepted += expected.has_value();
    };
    check("");
    for (char a : alphabet) {
        check(std::string{a});
        for (char b : alphabet) {
            check(std::string{a, b});
            for (char c : alphabet) {
                check(std::string{a, b, c});
            }
        }
    }
    EXPECT_EQ(accepted, 2 * 22); // "30"/"31" with 0-9, A-F, a-f
}

TEST(ParseBaseAddressUnicode, CharactersBeyondAsciiFail) {
    EXPECT_EQ(card::parseBaseAddress(u"3\u0660F"), std::nullopt); // Arabic-Indic zero
    EXPECT_EQ(card::parseBaseAddress(u"30\uFF21"), std::nullopt); // full-width A
    EXPECT_EQ(card::parseBaseAddress(u"\uFF13"
                                     u"00"),
              std::nullopt);
}

TEST(PortMap, RegistersFollowTheBase) {
    // 0x31F is the highest base the parser accepts, so its control register, 0x322, is also the
    // last address of the card's window.
    const card::PortMap map = card::portMap(0x31F);
    EXPECT_EQ(map.portA, 0x31F);
    EXPECT_EQ(map.portB, 0x320);
    EXPECT_EQ(map.portC, 0x321);
    EXPECT_EQ(map.control, 0x322);
    EXPECT_EQ(card::kWindowLast, map.control);
}

} // namespace
