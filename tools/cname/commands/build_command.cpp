// build: the cname of each line of JSON that parse --json writes, so that
// hierarchies written by other tools become cnames without their authors
// learning the quoting rules.
#include "json/build_cname.h"
#include "run/command_run.h"
#include "commands/commands.h"

namespace cname {
namespace {

class BuildTransform : public LineTransform {
public:

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        std::size_t column = 0;
        BuildCounts built;
        if (buildCnameLine(line.data(), line.size(), cname_, result.reason, column, built)) {
            result.outcome = Outcome::ok;
            result.text = cname_.data();
            result.length = cname_.size();
            quoted_ += static_cast<long long>(built.namesQuoted);
            return;
        }
        // The output keeps one line per input line: an empty one here.
        result.outcome = Outcome::invalid;
        result.text = "";
        result.length = 0;
        result.column = column;
    }

    // The input is JSON, the output cnames: a mark before the JSON says
    // nothing about the cnames file.
    bool keepsByteOrderMark() const override { return false; }

    void tally(Counts &counts) const override { counts.quoted += quoted_; }

private:
    long long quoted_ = 0;
    std::string cname_;
};

}  // namespace

int runBuild(const Options &options) {
    // Bindings are written as given: none is hidden for its view.
    ignoreChipsBinding(false);
    BuildTransform transform;
    return runCommand(options, transform,
                      {{&Counts::ok, "built"}, {&Counts::invalid, "invalid"}, {&Counts::quoted, "names quoted"}});
}

}  // namespace cname
