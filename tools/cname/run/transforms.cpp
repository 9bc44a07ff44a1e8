/*
 * Wraps a command's own transform: FieldTransform cuts one delimited field out, runs the inner
 * transform on it and splices the output back between the untouched prefix and suffix, while
 * RowCountingTransform records row usage for a cname and then passes the line on unchanged.
 */
#include "run/transforms.h"

#include "migrate/fields.h"
#include "run/command_run.h"

namespace cname {

void FieldTransform::apply(std::string &line, const char *ending, std::size_t endingLength, LineResult &result) {
    FieldSplit split = splitField(line, number_, delimiter_);
    if (!split.found) {
        result.outcome = Outcome::invalid;
        result.text = line.data();
        result.length = line.size();
        result.column = line.size() + 1;
        result.reason = missingFieldReason(split, number_, delimiter_);
        return;
    }
    field_.assign(line, split.begin, split.end - split.begin);
    inner_.apply(field_, ending, endingLength, result);
    // The inner column counts from the field's start, so an error at column 3 of a field that
    // starts at byte 10 becomes column 13.
    if (result.column != 0) result.column += split.begin;
    text_.assign(line, 0, split.begin);
    text_.append(result.text, result.length);
    text_.append(line, split.end, std::string::npos);
    result.text = text_.data();
    result.length = text_.size();
}

void RowCountingTransform::apply(std::string &line, const char *ending, std::size_t endingLength,
                                 LineResult &result) {
    if (!holdsNul(line)) usage_.countCname(line.c_str(), lastLevel_);
    inner_.apply(line, ending, endingLength, result);
}

}  // namespace cname
