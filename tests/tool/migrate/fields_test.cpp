// One field of a delimited line: found where it is, the rest kept byte for
// byte, a short line reported with the column where the field was due.
#include <gtest/gtest.h>

#include "migrate/fields.h"
#include "support.h"

namespace {

using namespace migrate_test;

TEST(Fields, AreFoundBetweenSingleDelimiters) {
    const struct {
        const char *line;
        std::size_t number;
        char delimiter;
        bool found;
        const char *field;
        std::size_t fields;  // when not found
    } cases[] = {
        {"a\tb\tc", 1, '\t', true, "a", 0},
        {"a\tb\tc", 2, '\t', true, "b", 0},
        {"a\tb\tc", 3, '\t', true, "c", 0},
        {"a\tb\tc", 4, '\t', false, "", 3},
        {"a\t\tc", 2, '\t', true, "", 0},  // adjacent delimiters hold an empty field
        {"\t", 2, '\t', true, "", 0},
        {"", 1, '\t', true, "", 0},
        {"", 2, '\t', false, "", 1},
        {"x,@a.b(c):I1,y", 2, ',', true, "@a.b(c):I1", 0},
        {"a b\tc", 2, ' ', true, "b\tc", 0},  // only the delimiter splits
        {"a\xFF" "b", 2, '\xFF', true, "b", 0},
    };
    for (const auto &c : cases) {
        cname::FieldSplit split = cname::splitField(c.line, c.number, c.delimiter);
        EXPECT_EQ(split.found, c.found) << c.line << " field " << c.number;
        if (split.found) {
            EXPECT_EQ(std::string(c.line).substr(split.begin, split.end - split.begin), c.field) << c.line;
        } else {
            EXPECT_EQ(split.fields, c.fields) << c.line;
        }
    }
}

TEST(Fields, AMissingFieldIsExplained) {
    EXPECT_EQ(cname::missingFieldReason(cname::splitField("a,b", 5, ','), 5, ','),
              "expected 5 fields separated by ',', found 2");
    EXPECT_EQ(cname::missingFieldReason(cname::splitField("a", 2, '\t'), 2, '\t'),
              "expected 2 fields separated by tab, found 1");
}

}  // namespace
