// Builds states level by level with dsCreateState, dsCnameAddNode and
// dsUpdateIdent, as a host would, and checks every query and every print
// against a plain model of the levels.
//
// Input: a sequence of operations, each a byte followed by its arguments.
// A name is a length byte and that many bytes (cut at a NUL).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// Reads the input front to back. Past the end, byte() gives 0, so an operation cut short still
// runs, with zero arguments.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : at_(data), end_(data + size) {}
    bool done() const { return at_ == end_; }
    std::uint8_t byte() { return at_ == end_ ? 0 : *at_++; }
    std::string name() {
        // Lengths 0 to 39, cut down to the bytes left.
        std::size_t length = byte() % 40u;
        if (length > static_cast<std::size_t>(end_ - at_)) length = static_cast<std::size_t>(end_ - at_);
        std::string text(reinterpret_cast<const char *>(at_), length);
        at_ += length;
        // Returning c_str() builds a new string that stops at the first NUL, so no name holds one.
        return text.c_str();
    }
    // Mostly -1 (no index) and small values, now and then any 32-bit value.
    int index() {
        // Case 2 gives -1 to -256. The default joins four bytes, high byte first, with zeros past
        // the end.
        switch (byte() % 4u) {
            case 0: return -1;
            case 1: return byte();
            case 2: return -static_cast<int>(byte()) - 1;
            default: {
                std::uint32_t value = 0;
                for (int i = 0; i < 4; ++i) value = value << 8 | byte();
                return static_cast<int>(value);
            }
        }
    }

private:
    const std::uint8_t *at_;
    const std::uint8_t *end_;
};

// One level as the library should report it: lib, cell and view only when bound, ident only when
// hasIdent, and index -1 for none.
struct Level {
    bool bound = false;
    std::string lib, cell, view;
    bool hasIdent = false;
    std::string ident;
    int index = -1;
};

// What the state should hold.
struct Model {
    // exists says whether the state pointer should be non-null. A state without levels exists with
    // an empty levels, so depth() is -1.
    bool exists = false;
    std::vector<Level> levels;
    int depth() const { return static_cast<int>(levels.size()) - 1; }
};

// Mirrors the last dsIgnoreChipsBinding argument. While it is set, parentOf leaves out the
// bindings of middle levels whose view is "chips".
bool chips = false;

const char *orNull(const std::string &text, bool present) {
    return present ? text.c_str() : nullptr;
}

std::string indexText(int index) {
    return index == -1 ? std::string() : "(" + std::to_string(index) + ")";
}

std::string bindingText(const Level &level) {
    return "@" + level.lib + "." + level.cell + "(" + level.view + ")";
}

// dsGetParent as documented: level 0 with its binding, the levels between
// with theirs unless hidden, the last one without; 1 for nothing written.
int parentOf(const Model &model, int levelsUp, std::string &text) {
    // Prints nothing for a negative count, a count above the depth, or an unbound level 0.
    // Example: with depth 3 and levelsUp 1, top is 2, giving level 0's binding, then :ident1 with
    // its binding, then :ident2 without one.
    if (levelsUp < 0 || levelsUp > model.depth() || !model.levels[0].bound) return 1;
    int top = model.depth() - levelsUp;
    text = bindingText(model.levels[0]);
    for (int i = 1; i <= top; ++i) {
        const Level &level = model.levels[static_cast<std::size_t>(i)];
        text += ":" + level.ident + indexText(level.index);
        if (i < top && level.bound && !(chips && level.view == "chips")) text += bindingText(level);
    }
    return 0;
}

int subDesignOf(const Model &model, int fromLevel, std::string &text) {
    // Prints only from a bound level strictly above the last. Example: with depth 2 and fromLevel
    // 1, it gives level 1's binding, then :ident2 with its index.
    if (fromLevel < 0 || fromLevel >= model.depth() || !model.levels[static_cast<std::size_t>(fromLevel)].bound)
        return 1;
    text.clear();
    for (int i = fromLevel; i < model.depth(); ++i) {
        const Level &level = model.levels[static_cast<std::size_t>(i)];
        const Level &below = model.levels[static_cast<std::size_t>(i + 1)];
        if (level.bound) text += bindingText(level);
        text += ":" + below.ident + indexText(below.index);
    }
    return 0;
}

void checkAgainstModel(ParseState *state, const Model &model) {
    // A null state must also answer depth -1.
    FUZZ_CHECK((state != nullptr) == model.exists);
    FUZZ_CHECK(dsCnameDepth(state) == (model.exists ? model.depth() : -1));
    if (state == nullptr) return;
    fuzz::checkShape(*state);
    // Also probes one level past each end, where every query must give null or -1.
    for (int i = -1; i <= model.depth() + 1; ++i) {
        if (i < 0 || i > model.depth()) {
            FUZZ_CHECK(dsCnameLib(state, i) == nullptr && dsCnameIdent(state, i) == nullptr);
            FUZZ_CHECK(dsCnameIndex(state, i) == -1);
            continue;
        }
        const Level &level = model.levels[static_cast<std::size_t>(i)];
        FUZZ_CHECK(fuzz::sameName(dsCnameLib(state, i), orNull(level.lib, level.bound)));
        FUZZ_CHECK(fuzz::sameName(dsCnameCell(state, i), orNull(level.cell, level.bound)));
        FUZZ_CHECK(fuzz::sameName(dsCnameView(state, i), orNull(level.view, level.bound)));
        FUZZ_CHECK(fuzz::sameName(dsCnameIdent(state, i), orNull(level.ident, level.hasIdent)));
        FUZZ_CHECK(dsCnameIndex(state, i) == level.index);
        // The state's per-level bound flag must agree with the model's.
        FUZZ_CHECK(state->cellSet.items[i] == level.bound);
    }
}

void checkPrint(ParseState *state, const Model &model, bool subDesign, int argument) {
    std::string expected;
    int expectedResult = subDesign ? subDesignOf(model, argument, expected) : parentOf(model, argument, expected);
    // A null state gets a one-byte buffer. Otherwise the room comes from the support helpers for
    // that state and argument.
    std::size_t room = state == nullptr ? 1
                       : subDesign      ? fuzz::subDesignRoom(*state, argument)
                                        : fuzz::parentRoom(*state, argument);
    fuzz::ExactBuffer out(room);
    int result = subDesign ? dsGetSubDesign(state, argument, out.data()) : dsGetParent(state, argument, out.data());
    // A null state must print nothing, whatever the model holds.
    if (state == nullptr) expectedResult = 1;
    FUZZ_CHECK(result == expectedResult);
    // A refused print must leave the buffer as it was.
    if (result == 1) {
        FUZZ_CHECK(out.untouched());
    } else {
        FUZZ_CHECK(out.text() == expected);
    }
}

void checkEveryPrint(ParseState *state, const Model &model) {
    int depth = model.exists ? model.depth() : -1;
    std::vector<int> arguments;
    // Deep states try only seven arguments, covering both edges and the middle, so the number of
    // prints stays bounded.
    if (depth < 64) {
        for (int argument = -1; argument <= depth + 1; ++argument) arguments.push_back(argument);
    } else {
        arguments = {-1, 0, 1, depth / 2, depth - 1, depth, depth + 1};
    }
    for (int argument : arguments) {
        checkPrint(state, model, false, argument);
        checkPrint(state, model, true, argument);
    }
    // The whole cname must match the parent taken zero levels up.
    fuzz::ExactBuffer out(state == nullptr ? 1 : fuzz::parentRoom(*state, 0));
    std::string expected;
    int expectedResult = state == nullptr ? 1 : parentOf(model, 0, expected);
    FUZZ_CHECK(dsGetCname(state, out.data()) == expectedResult);
    if (expectedResult == 0) FUZZ_CHECK(out.text() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    ParseState *state = nullptr;
    Model model;
    // Resets the process-wide settings so each input starts with no callback registered and chips
    // bindings shown, whatever earlier inputs did.
    chips = false;
    registerLibCellViewCB(nullptr);
    dsIgnoreChipsBinding(0);

    while (!input.done()) {
        switch (input.byte() % 9u) {
            case 0: {  // dsCreateState, now and then with a null name
                std::uint8_t nulls = input.byte();
                std::string lib = input.name(), cell = input.name(), view = input.name();
                // Null arguments happen only when the top three bits are all set and one of the
                // low three is. The model then expects no state. Example: 0xE2 makes only cell
                // null.
                bool anyNull = (nulls & 0xE0u) == 0xE0u && (nulls & 7u) != 0;
                dsStopParseCname(state);
                state = dsCreateState(orNull(lib, !(anyNull && (nulls & 1u))), orNull(cell, !(anyNull && (nulls & 2u))),
                                      orNull(view, !(anyNull && (nulls & 4u))));
                model = Model();
                if (!anyNull) {
                    model.exists = true;
                    Level top;
                    top.bound = true;
                    top.lib = lib;
                    top.cell = cell;
                    top.view = view;
                    model.levels.push_back(top);
                }
                break;
            }
            case 1:  // a state without levels
                dsStopParseCname(state);
                // A null text gives a state without levels, so the model exists with depth -1.
                state = dsStartParseCname(nullptr, input.byte() & 1);
                model = Model();
                model.exists = true;
                break;
            case 2: {  // dsCnameAddNode; bits of the first byte make arguments null
                std::uint8_t nulls = input.byte();
                std::string lib = input.name(), cell = input.name(), view = input.name(), ident = input.name();
                int index = input.index();
                const char *args[4] = {orNull(lib, !(nulls & 1u)), orNull(cell, !(nulls & 2u)),
                                       orNull(view, !(nulls & 4u)), orNull(ident, !(nulls & 8u))};
                dsCnameAddNode(state, args[0], args[1], args[2], args[3], index);
                // A null identifier adds no level. A level is bound only when lib, cell and view
                // are all given.
                if (model.exists && args[3] != nullptr) {
                    Level level;
                    level.bound = args[0] != nullptr && args[1] != nullptr && args[2] != nullptr;
                    if (level.bound) {
                        level.lib = lib;
                        level.cell = cell;
                        level.view = view;
                    }
                    level.hasIdent = true;
                    level.ident = ident;
                    level.index = index;
                    model.levels.push_back(level);
                }
                break;
            }
            case 3: {  // dsUpdateIdent with a new text or null
                // The byte is read as signed, so levels from -128 to 127 reach both sides of the
                // valid range.
                int level = static_cast<std::int8_t>(input.byte());
                std::uint8_t nulls = input.byte();
                std::string ident = input.name();
                // One time in four the new identifier is null, and the model expects that to
                // change nothing.
                const char *newIdent = orNull(ident, (nulls & 3u) != 0);
                dsUpdateIdent(state, level, newIdent);
                if (model.exists && newIdent != nullptr && level >= 0 && level <= model.depth()) {
                    model.levels[static_cast<std::size_t>(level)].hasIdent = true;
                    model.levels[static_cast<std::size_t>(level)].ident = ident;
                }
                break;
            }
            case 4: {  // dsUpdateIdent with the identifier it replaces
                int level = static_cast<std::int8_t>(input.byte());
                // Passes the state's own identifier text back in. The model stays as it is,
                // because the text does not change.
                dsUpdateIdent(state, level, dsCnameIdent(state, level));
                break;
            }
            case 5: checkEveryPrint(state, model); break;
            case 6: checkAgainstModel(state, model); break;
            case 7:
                // The library and the model switch together, so parentOf's chips rule follows the
                // library's setting.
                chips = (input.byte() & 1) != 0;
                dsIgnoreChipsBinding(chips);
                break;
            default:
                // Operation 8 drops the state, and the model expects none.
                dsStopParseCname(state);
                state = nullptr;
                model = Model();
                break;
        }
    }
    // Checks the final state once more, even when the input ended in the middle of an operation.
    checkAgainstModel(state, model);
    checkEveryPrint(state, model);
    dsStopParseCname(state);
    // Restores chips bindings so the setting does not carry over to the next input.
    dsIgnoreChipsBinding(0);
    return 0;
}
