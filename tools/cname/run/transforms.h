// Transforms wrapped around a command's own: one field of each line, and
// the count of the table rows each cname uses.
#ifndef CNAME_TRANSFORMS_H
#define CNAME_TRANSFORMS_H

#include <cstddef>
#include <string>

#include "migrate/report.h"
#include "run/line_loop.h"

namespace cname {

// One field of every line handed to the inner transform, the rest of the
// line kept byte for byte. A line without the field is passed on as it is
// and reported.
class FieldTransform : public LineTransform {
public:
    FieldTransform(LineTransform &inner, std::size_t number, char delimiter)
        : inner_(inner), number_(number), delimiter_(delimiter) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) override;
    bool keepsByteOrderMark() const override { return inner_.keepsByteOrderMark(); }
    void tally(Counts &counts) const override { inner_.tally(counts); }

private:
    LineTransform &inner_;
    std::size_t number_;
    char delimiter_;
    std::string field_;
    std::string text_;
};

// Counts, for the report, the table rows that apply to each cname before
// the inner transform rewrites it.
class RowCountingTransform : public LineTransform {
public:
    RowCountingTransform(LineTransform &inner, RowUsage &usage, bool lastLevel)
        : inner_(inner), usage_(usage), lastLevel_(lastLevel) {}

    void apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) override;
    bool keepsByteOrderMark() const override { return inner_.keepsByteOrderMark(); }
    void tally(Counts &counts) const override { inner_.tally(counts); }

private:
    LineTransform &inner_;
    RowUsage &usage_;
    bool lastLevel_;
};

}  // namespace cname

#endif
