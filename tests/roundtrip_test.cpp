// Parse -> print -> parse over generated cnames, and a cname of 100,000
// levels printed back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "norvane.h"
#include "test_support.h"

namespace {

using norvane_test::escaped;
using norvane_test::StatePtr;

// One level as the generator means it, with the names as the state stores
// them (a number word as the decimal text of its value).
struct Level {
    bool bound = false;
    std::string lib, cell, view;
    std::string ident;  // empty on level 0
    std::int32_t index = -1;
};

std::string bindingText(const Level &level) {
    return "@" + level.lib + "." + level.cell + "(" + level.view + ")";
}

// What dsGetCname writes for these levels: every binding but the last
// level's, numbers without leading zeros.
std::string printedText(const std::vector<Level> &levels) {
    std::string text = bindingText(levels[0]);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        text += ":" + levels[i].ident;
        if (levels[i].index != -1) text += "(" + std::to_string(levels[i].index) + ")";
        if (levels[i].bound && i + 1 < levels.size()) text += bindingText(levels[i]);
    }
    return text;
}

// The levels of a state, one line each, for comparing whole states at once.
std::vector<std::string> levelsOf(ParseState *state) {
    std::vector<std::string> lines;
    for (int level = 0; level <= dsCnameDepth(state); ++level) lines.push_back(norvane_test::queriedLevel(state, level));
    return lines;
}

std::vector<std::string> levelsOf(const std::vector<Level> &levels) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Level &level = levels[i];
        const char *none = nullptr;
        lines.push_back(norvane_test::levelLine(level.bound ? level.lib.c_str() : none, level.bound ? level.cell.c_str() : none,
                                  level.bound ? level.view.c_str() : none, i == 0 ? none : level.ident.c_str(),
                                  level.index));
    }
    return lines;
}

// Valid cnames from a seed: the text as written, and the levels it means.
class CnameGenerator {
public:
    explicit CnameGenerator(std::uint32_t seed) : random_(seed) {}

    std::string text;
    std::vector<Level> levels;

    void generate() {
        text.clear();
        levels.assign(1 + below(30), Level());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            Level &level = levels[i];
            if (i > 0) {
                level.ident = name();
                text += ":" + level.ident;
                if (chance(40)) {
                    std::string digits;
                    level.index = number(digits);
                    text += "(" + digits + ")";
                }
            }
            if (i == 0 || chance(50)) {
                level.bound = true;
                text += "@" + word(level.lib) + "." + word(level.cell) + "(" + word(level.view) + ")";
            }
        }
    }

private:
    std::mt19937 random_;

    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(random_() % bound); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

    // Any byte but NUL, backslash and the five punctuation characters.
    char nameByte() {
        static const char symbols[] = " \t_-!\"#$%&'*+,/;<=>?[]^`{|}~";
        switch (below(6)) {
            case 0: return static_cast<char>('0' + below(10));
            case 1: return symbols[below(sizeof symbols - 1)];
            case 2: return static_cast<char>(0x80 + below(0x80));
            case 3: return static_cast<char>(1 + below(0x1f));
            default: return static_cast<char>((chance(50) ? 'a' : 'A') + below(26));
        }
    }

    // A run of name bytes, not all digits, that does not start with a
    // backslash (which would make it a candidate for quoting).
    std::string plainName() {
        std::string result;
        std::uint32_t length = 1 + below(12);
        for (std::uint32_t i = 0; i < length; ++i) result += i > 0 && chance(5) ? '\\' : nameByte();
        if (result.find_first_not_of("0123456789") == std::string::npos) result[0] = 'n';
        return result;
    }

    // Backslash, any bytes but NUL and backslash (punctuation included),
    // backslash.
    std::string quotedName() {
        static const char punctuation[] = ":.@()";
        std::string inner;
        std::uint32_t length = below(9);
        for (std::uint32_t i = 0; i < length; ++i) inner += chance(40) ? punctuation[below(5)] : nameByte();
        return "\\" + inner + "\\";
    }

    std::string name() { return chance(25) ? quotedName() : plainName(); }

    // A NUMBER token's digits (maybe with leading zeros) and its value.
    std::int32_t number(std::string &digits) {
        std::uint32_t value = chance(70) ? below(1000) : below(0x7fffffffu) + 1;
        digits = std::string(chance(30) ? 1 + below(3) : 0, '0') + std::to_string(value);
        return static_cast<std::int32_t>(value);
    }

    // A library, cell or view: a name or a number. Returns the text as
    // written and leaves the stored name in `stored`.
    std::string word(std::string &stored) {
        if (chance(25)) {
            std::string digits;
            stored = std::to_string(number(digits));
            return digits;
        }
        stored = name();
        return stored;
    }
};

std::string printCname(ParseState *state, std::size_t room) {
    std::string buffer(room + 64, '#');
    if (dsGetCname(state, &buffer[0]) != 0) return "(not printed)";
    return buffer.substr(0, buffer.find('\0'));
}

TEST(RoundTrip, GeneratedCnamesSurviveAPrintAndARead) {
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        CnameGenerator generated(seed);
        generated.generate();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + escaped(generated.text));

        StatePtr parsed(dsStartParseCname(generated.text.c_str(), 0));
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(levelsOf(parsed.get()), levelsOf(generated.levels));

        std::string expected = printedText(generated.levels);
        std::string printed = printCname(parsed.get(), expected.size());
        ASSERT_EQ(escaped(printed), escaped(expected));
        if (generated.levels.size() > 1) {
            std::string subDesign(expected.size() + 1, '#');
            ASSERT_EQ(dsGetSubDesign(parsed.get(), 0, &subDesign[0]), 0);
            ASSERT_EQ(escaped(subDesign.substr(0, subDesign.find('\0'))), escaped(expected));
        }

        // Read back, the printed text means the same levels, less the binding
        // of the last one, and prints as itself.
        std::vector<Level> reread = generated.levels;
        if (reread.size() > 1) reread.back() = Level{false, "", "", "", reread.back().ident, reread.back().index};
        StatePtr again(dsStartParseCname(printed.c_str(), 0));
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(levelsOf(again.get()), levelsOf(reread));
        ASSERT_EQ(escaped(printCname(again.get(), printed.size())), escaped(printed));
    }
}

// A cname of `count` levels, as printed pieces: the binding of level 0, then
// for each instance its step and the binding it carries (empty for none).
struct LongCname {
    std::string top;
    std::vector<std::string> steps;
    std::vector<std::string> bindings;

    explicit LongCname(int count) : top("@work.top(sch)") {
        for (int level = 1; level < count; ++level) {
            std::string step = ":I" + std::to_string(level);
            if (level % 3 == 0) step += "(" + std::to_string(level) + ")";
            steps.push_back(step);
            std::string binding;
            if (level % 2 == 0) binding = "@lib" + std::to_string(level % 7) + ".c" + std::to_string(level) + "(v)";
            bindings.push_back(binding);
        }
    }

    // The cname down to level `last`, whose binding is left out.
    std::string downTo(std::size_t last) const {
        std::string text = top;
        for (std::size_t level = 1; level <= last; ++level) {
            text += steps[level - 1];
            if (level < last) text += bindings[level - 1];
        }
        return text;
    }
};

TEST(RoundTrip, ACnameOf100000LevelsPrintsBackWhole) {
    const int count = 100000;
    const LongCname cname(count);
    const std::string text = cname.downTo(count - 1);
    StatePtr state(dsStartParseCname(text.c_str(), 0));
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(dsCnameDepth(state.get()), count - 1);

    std::string buffer(text.size() + 2, '#');
    ASSERT_EQ(dsGetCname(state.get(), &buffer[0]), 0);
    EXPECT_TRUE(buffer.compare(0, text.size() + 1, text.c_str(), text.size() + 1) == 0);
    EXPECT_EQ(buffer.back(), '#');

    const std::string parent = cname.downTo(count - 2);
    std::fill(buffer.begin(), buffer.end(), '#');
    ASSERT_EQ(dsGetParent(state.get(), 1, &buffer[0]), 0);
    EXPECT_TRUE(buffer.compare(0, parent.size() + 1, parent.c_str(), parent.size() + 1) == 0);

    std::fill(buffer.begin(), buffer.end(), '#');
    ASSERT_EQ(dsGetSubDesign(state.get(), 0, &buffer[0]), 0);
    EXPECT_TRUE(buffer.compare(0, text.size() + 1, text.c_str(), text.size() + 1) == 0);
    EXPECT_EQ(buffer.back(), '#');
}

}  // namespace
