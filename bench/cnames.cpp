#include "cnames.h"

#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// A small fixed-seed generator, so that every run works on the same texts.
struct Random {
    std::uint64_t seed;
    std::uint32_t below(std::uint32_t bound) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(seed >> 33) % bound;
    }
};

std::string numbered(const char *format, int number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

std::string cellName(int cell) {
    return numbered("cell%05d", cell);
}

}  // namespace

std::string deepCname(int levels) {
    std::string text = "@work.top(sch)";
    for (int level = 1; level < levels; ++level) {
        text += numbered(":I%05d", level % 100000);
        if (level % 2 == 0) text += numbered("(%d)", level % 100);
        if (level % 3 == 0) text += numbered("@lib%d.", level % 10) + numbered("cell%02d(sch)", level % 100);
    }
    return text;
}

std::vector<Registration> renameRegistrations(int cells) {
    // A third of the cells keep their name and so have their view replaced
    // too; a third are renamed to another registered cell, whose view then
    // applies; a third get a name nothing is registered under.
    std::vector<Registration> registrations;
    for (int cell = 0; cell < cells; ++cell) {
        Registration r{cellName(cell), numbered("newlib%d", cell % 10), "", cell % 2 ? "sch2" : "sym2"};
        switch (cell % 3) {
            case 0: r.newCell = r.cell; break;
            case 1: r.newCell = cellName((cell * 7 + 3) % cells); break;
            default: r.newCell = numbered("fresh%05d", cell); break;
        }
        registrations.push_back(r);
    }
    return registrations;
}

std::vector<std::string> renameTexts(int count, int cells) {
    Random random{20240601};
    auto someCell = [&] {
        // One binding in ten names a cell that is not registered.
        return random.below(10) == 0 ? numbered("other%d", static_cast<int>(random.below(1000)))
                                     : cellName(static_cast<int>(random.below(static_cast<std::uint32_t>(cells))));
    };
    std::vector<std::string> texts;
    for (int t = 0; t < count; ++t) {
        int levels = 3 + static_cast<int>(random.below(6));
        std::string text = "@work." + someCell() + "(sch)";
        for (int level = 1; level < levels; ++level) {
            text += numbered(":I%d", level);
            if (random.below(2) == 0) text += numbered("(%d)", static_cast<int>(random.below(32)));
            if (random.below(4) != 0) text += "@cells." + someCell() + (random.below(2) ? "(sym)" : "(sch)");
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> distinctCellNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names.push_back(numbered("regcell_%06d", i));
    return names;
}

}  // namespace bench
