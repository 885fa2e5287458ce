// Slot revisions: the hyphenated text form read in either case, and fresh random identifiers.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string_view>

#include "persistence/Uuid.h"
#include "platform/base/Uuid.h"

namespace lumetto {
namespace {

// Checks that reading an identifier is strict about form but not about letter case, and that
// generated ones have the right layout. Parsed values are printed in both cases, random ones are
// parsed back, and the text helpers are matched against the same pattern as the type itself.
TEST(Uuid, ParsesOnlyTheHyphenatedForm) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        bool valid;
    };
    // Most bad rows break one rule at a time. The row with a doubled hyphen has the right length
    // and four hyphens, but in the wrong places. The last two end in a NUL, which the sv suffix
    // keeps in the view: one is 36 characters long with the NUL as its last, the other 37.
    const Case cases[] = {
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"3f2504E0-4f89-41D3-9a0c-0305E82c3301", true},
        {"3F2504E04F8941D39A0C0305E82C3301", false},
        {"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C33011", false},
        {"3F2504E0-4F8941D3-9A0C--0305E82C3301", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330G", false},
        {" F2504E0-4F89-41D3-9A0C-0305E82C3301", false},
        {"", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C330\0"sv, false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301\0"sv, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Uuid::parse(c.text).has_value(), c.valid) << c.text;

    const auto uuid = Uuid::parse("3f2504E0-4f89-41D3-9a0c-0305E82c3301");
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(uuid->upperString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(uuid->lowerString(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        const std::string text = uuid.lowerString();
        // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version; index 19 opens the
        // fourth and holds the variant, whose top bits 10 leave only 8, 9, a or b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(uuid.upperString()), uuid);
        seen.insert(text);
    }
    // A repeated identifier would collapse in the set and make it smaller than the number of
    // rounds.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, RandomTextIsLowerCaseHyphenatedVersionFour) {
    const std::regex lower("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex upper("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(std::regex_match(newUuid(), lower));
        EXPECT_TRUE(std::regex_match(newUuidUpperCase(), upper));
        EXPECT_TRUE(std::regex_match(Uuid::random().lowerString(), lower));
    }
}

}  // namespace
}  // namespace lumetto
