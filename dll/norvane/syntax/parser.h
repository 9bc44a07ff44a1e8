// The cname grammar and the parse entry.
//
//   cname        : binding instance*
//   instance     : colon name [leftParen number rightParen] [binding]
//   binding      : at word dot word leftParen word rightParen
//   word         : name | number
//
// The level operations run on currentState strictly in text order, each as
// soon as the token that completes it has been read: beginLevel before the
// first token and after each colon, setLevelIdent after the identifier,
// setLevelIndex after the index, setLevelLib, setLevelCell and setLevelView
// after the three words of a binding.
#ifndef NORVANE_SYNTAX_PARSER_H
#define NORVANE_SYNTAX_PARSER_H

#include <cstddef>

#include "state/parse_state.h"

namespace norvane {

enum ParseResult : int {
    parseAccepted = 0,     // the whole text is one valid cname
    parseSyntaxError = 1,  // it is not; no number may exceed 2147483647
    parseOutOfMemory = 2,  // a level operation could not allocate
};

// Where and why a text stops being a cname: the offset of the first byte
// that cannot continue it (the text's length when it ends too early) and
// the reason in words, such as "expected '@' at the start".
struct SyntaxFailure {
    std::size_t offset = 0;
    char reason[96] = {};  // NV_REASON_SIZE
};

// Parses `text` (not null) into `state`, a state without levels. On failure
// the state keeps the levels made up to that point and is fit only to be
// released; `failure`, when given, then says where and why.
ParseResult parseCname(const char *text, ParseState *state, SyntaxFailure *failure = nullptr);

// What dsStartParseCname does: a new state for `text` (null text: a state
// without levels), or null when the text does not parse or memory runs out.
ParseState *startParse(const char *text, bool resolveThroughHost);

// Whether `text` (not null) is a cname: parseAccepted, or parseSyntaxError
// with `failure` saying where and why, or parseOutOfMemory when the attempt
// could not allocate.
ParseResult diagnoseCname(const char *text, SyntaxFailure *failure);

}  // namespace norvane

#endif
