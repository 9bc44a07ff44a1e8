// print: each cname as the library writes it, an ancestor's (--up) or the
// path below a level (--from).
#include <cstring>

#include "run/command_run.h"
#include "commands/commands.h"
#include "norvane.h"

namespace cname {
namespace {

std::string levelsText(int count) {
    return std::to_string(count) + (count == 1 ? " level" : " levels");
}

class PrintTransform : public LineTransform {
public:
    explicit PrintTransform(const Options &options) : options_(options) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        ParseState *state = holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0);
        if (state == nullptr) {
            diagnoseInvalid(line, result);
            return;
        }
        // What the library prints from a parsed text is never longer than
        // the text; a margin per level is cheap all the same.
        int depth = dsCnameDepth(state);
        char *out = bufferOf(buffer_, line.size() + static_cast<std::size_t>(depth + 1) * 17 + 1);
        int failed = options_.hasFrom ? dsGetSubDesign(state, options_.from, out)
                                      : dsGetParent(state, options_.up, out);
        if (failed == 0) {
            result.outcome = Outcome::ok;
            result.text = out;
            result.length = std::strlen(out);
        } else {
            // An empty line keeps the output in step with the input.
            result.outcome = Outcome::missing;
            result.text = "";
            result.length = 0;
            result.reason = failure(depth);
        }
        dsStopParseCname(state);
    }

private:
    std::string failure(int depth) const {
        std::string below = levelsText(depth) + " below its top";
        if (!options_.hasFrom) return "cannot go " + levelsText(options_.up) + " up: the cname has " + below;
        if (options_.from >= depth)
            return "level " + std::to_string(options_.from) + " has no path below it: the cname has " + below;
        return "level " + std::to_string(options_.from) + " has no binding in the cname";
    }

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
