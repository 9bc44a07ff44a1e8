// print: each cname as the library writes it, an ancestor's (--up) or the
// path below a level (--from).
#include <cstddef>
#include <memory>

#include "commands/commands.h"
#include "io/library_calls.h"
#include "norvane.h"
#include "run/command_run.h"

namespace cname {
namespace {

// Lets unique_ptr stop the parse state on every way out of apply, the early return for an invalid
// line included.
struct StateRelease {
    void operator()(ParseState *state) const { dsStopParseCname(state); }
};

// Gives "1 level" but "0 levels" and "2 levels".
std::string levelsText(int count) {
    return std::to_string(count) + (count == 1 ? " level" : " levels");
}

class PrintTransform : public LineTransform {
public:
    explicit PrintTransform(const Options &options) : options_(options) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        std::unique_ptr<ParseState, StateRelease> held(holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0));
        ParseState *state = held.get();
        if (state == nullptr) {
            diagnoseInvalid(line, result);
            return;
        }
        int depth = dsCnameDepth(state);
        // With --from given, --up is not consulted. printSized grows buffer_ to fit and returns
        // the printed length, or a negative value when the library cannot print it.
        std::ptrdiff_t length = printSized(buffer_, [this, state](char *buffer, std::size_t size) {
            return options_.hasFrom ? nvGetSubDesign(state, options_.from, buffer, size)
                                    : nvGetParent(state, options_.up, buffer, size);
        });
        if (length >= 0) {
            result.outcome = Outcome::ok;
            result.text = buffer_.data();
            result.length = static_cast<std::size_t>(length);
        } else {
            // An empty line keeps the output in step with the input.
            result.outcome = Outcome::missing;
            result.text = "";
            result.length = 0;
            // -2 is a lack of memory; any other negative value means the level asked for is not
            // there, and failure explains why.
            result.reason = length == -2 ? "no memory for the printed cname" : failure(depth);
        }
    }

private:
    // For a cname of depth 2: --up 3 gives "cannot go 3 levels up: the cname has 2 levels below
    // its top"; --from 2 gives "level 2 has no path below it"; --from 1, which is under the depth,
    // can only fail for want of a binding at that level.
    std::string failure(int depth) const {
        std::string below = levelsText(depth) + " below its top";
        if (!options_.hasFrom) return "cannot go " + levelsText(options_.up) + " up: the cname has " + below;
        if (options_.from >= depth)
            return "level " + std::to_string(options_.from) + " has no path below it: the cname has " + below;
        return "level " + std::to_string(options_.from) + " has no binding in the cname";
    }

    // A reference, so the Options given to the constructor must outlive the transform; runPrint
    // keeps both on its own stack for the whole run.
    const Options &options_;
    std::vector<char> buffer_;
};

}  // namespace

int runPrint(const Options &options) {
    ignoreChipsBinding(options.chipsHidden);
    PrintTransform transform(options);
    return runCommand(options, transform,
                      {{&Counts::ok, "printed"},
                       {&Counts::invalid, "invalid"},
                       {&Counts::missing, "without the level asked for"}});
}

}  // namespace cname
