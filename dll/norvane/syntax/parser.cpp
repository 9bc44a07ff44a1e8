#include "syntax/parser.h"

#include <cstring>

#include "syntax/scanner.h"

namespace norvane {
namespace {

// The text of the last word of a binding: the slice of the cname text that
// the scanner gave for its name or number.
struct Word {
    const char *text = nullptr;
    std::size_t length = 0;
};

struct Parser {
    Scanner scanner;
    ParseState *currentState = nullptr;
    Word wordBuffer;
    Token token = Token::endOfText;
    Token previous = Token::endOfText;  // the token before the current one
    ParseResult failure = parseSyntaxError;
    const char *text = nullptr;
    const char *tokenStart = nullptr;  // where the current token begins
    SyntaxFailure *where = nullptr;    // filled at the first failure, when asked for
};

void advance(Parser &parser) {
    parser.tokenStart = parser.scanner.position;
    parser.previous = parser.token;
    parser.token = nextToken(parser.scanner);
}

// Records why the text stops being a cname at the current token; returns
// false for the caller to pass on. Only the first failure counts.
bool fail(Parser &parser, const char *reason) {
    SyntaxFailure *where = parser.where;
    if (where == nullptr || where->reason[0] != '\0') return false;
    where->offset = static_cast<std::size_t>(parser.tokenStart - parser.text);
    std::size_t length = std::strlen(reason);
    if (length >= sizeof where->reason) length = sizeof where->reason - 1;
    std::memcpy(where->reason, reason, length);
    where->reason[length] = '\0';
    return false;
}

// The current token is a number above 2147483647: says which, shortening a
// long digit run in the middle.
bool failTooLarge(Parser &parser) {
    SyntaxFailure *where = parser.where;
    if (where == nullptr || where->reason[0] != '\0') return false;
    std::size_t digits = static_cast<std::size_t>(parser.scanner.position - parser.tokenStart);
    char reason[sizeof where->reason];
    const char *head = "number ";
    std::size_t used = std::strlen(head);
    std::memcpy(reason, head, used);
    if (digits <= 40) {
        std::memcpy(reason + used, parser.tokenStart, digits);
        used += digits;
    } else {
        std::memcpy(reason + used, parser.tokenStart, 18);
        std::memcpy(reason + used + 18, "...", 3);
        std::memcpy(reason + used + 21, parser.scanner.position - 18, 18);
        used += 39;
    }
    const char *tail = " is too large";
    std::memcpy(reason + used, tail, std::strlen(tail) + 1);
    return fail(parser, reason);
}

bool expect(Parser &parser, Token token, const char *reason) {
    if (parser.token != token) return fail(parser, reason);
    advance(parser);
    return true;
}

bool outOfMemory(Parser &parser) {
    parser.failure = parseOutOfMemory;
    return fail(parser, "out of memory");
}

bool readNumber(Parser &parser, const char *reason) {
    if (parser.token != Token::number) return fail(parser, reason);
    if (parser.scanner.tokenValue.numberTooLarge) return failTooLarge(parser);
    return true;
}

// word: name | number. Leaves its text in wordBuffer; does not read on. A
// number's text is its value in decimal, leading zeros dropped.
bool readWord(Parser &parser, const char *reason) {
    if (parser.token != Token::name && !readNumber(parser, reason)) return false;
    parser.wordBuffer.text = parser.scanner.tokenValue.text;
    parser.wordBuffer.length = parser.scanner.tokenValue.length;
    return true;
}

using LevelSetter = bool (*)(ParseState &, const char *, std::size_t);

// A word followed by the level operation that takes it, before the next
// token is read.
bool wordInto(Parser &parser, LevelSetter set, const char *reason) {
    advance(parser);
    if (!readWord(parser, reason)) return false;
    if (!set(*parser.currentState, parser.wordBuffer.text, parser.wordBuffer.length))
        return outOfMemory(parser);
    advance(parser);
    return true;
}

// binding: at word dot word leftParen word rightParen, the current token
// being at. Leaves the token after rightParen unread.
bool binding(Parser &parser) {
    return (parser.token == Token::at || fail(parser, "expected '@' at the start")) &&
           wordInto(parser, setLevelLib, "expected a library name after '@'") &&
           (parser.token == Token::dot || fail(parser, "expected '.' after the library")) &&
           wordInto(parser, setLevelCell, "expected a cell name after '.'") &&
           (parser.token == Token::leftParen || fail(parser, "expected '(' after the cell")) &&
           wordInto(parser, setLevelView, "expected a view name after '('") &&
           (parser.token == Token::rightParen || fail(parser, "expected ')' after the view"));
}

// The most levels a text can give: one for the leading binding and one for
// each colon.
std::int32_t levelsAtMost(const char *text) {
    std::int32_t count = 1;
    for (const char *colon = std::strchr(text, ':'); colon != nullptr && count < INT32_MAX;
         colon = std::strchr(colon + 1, ':'))
        ++count;
    return count;
}

// instance: colon name [leftParen number rightParen] [binding], the current
// token being colon. Leaves the current token after the instance.
bool instance(Parser &parser) {
    ParseState &state = *parser.currentState;
    if (!beginLevel(state)) return outOfMemory(parser);
    advance(parser);
    if (parser.token != Token::name)
        return fail(parser, parser.token == Token::number ? "an identifier cannot be a number"
                                                          : "expected an identifier after ':'");
    const TokenValue &value = parser.scanner.tokenValue;
    if (!setLevelIdent(state, value.text, value.length)) return outOfMemory(parser);
    advance(parser);
    if (parser.token == Token::leftParen) {
        advance(parser);
        if (!readNumber(parser, "expected an index number after '('")) return false;
        setLevelIndex(state, value.number);
        advance(parser);
        if (!expect(parser, Token::rightParen, "expected ')' after the index")) return false;
    }
    if (parser.token == Token::at) {
        if (!binding(parser)) return false;
        advance(parser);
    }
    return true;
}

// What may follow a complete level: the next instance, or the end.
bool levelEnd(Parser &parser) {
    if (parser.token == Token::colon || parser.token == Token::endOfText) return true;
    if ((parser.token == Token::name || parser.token == Token::number) && parser.previous == Token::name)
        return fail(parser, "a name cannot follow a name");
    return fail(parser, "expected ':' or the end of the cname");
}

}  // namespace

ParseResult parseCname(const char *text, ParseState *state, SyntaxFailure *failure) {
    Parser parser;
    setScanText(parser.scanner, text);
    parser.currentState = state;
    parser.text = parser.tokenStart = text;
    parser.where = failure;
    if (failure != nullptr) failure->reason[0] = '\0';
    // The room for every level the text can give, in one allocation. Only a
    // hint: should it fail, beginLevel grows the room itself.
    reserveLevels(*state, levelsAtMost(text));
    if (!beginLevel(*state)) {
        outOfMemory(parser);
        return parseOutOfMemory;
    }
    advance(parser);
    if (!binding(parser)) return parser.failure;
    advance(parser);
    while (parser.token == Token::colon) {
        if (!instance(parser)) return parser.failure;
    }
    return levelEnd(parser) ? parseAccepted : parseSyntaxError;
}

ParseState *startParse(const char *text, bool resolveThroughHost) {
    ParseState *state = createState(resolveThroughHost);
    if (state == nullptr || text == nullptr) return state;
    if (parseCname(text, state) != parseAccepted) {
        releaseState(state);
        return nullptr;
    }
    return state;
}

ParseResult diagnoseCname(const char *text, SyntaxFailure *failure) {
    failure->offset = 0;
    failure->reason[0] = '\0';
    ParseState *state = createState(false);
    if (state == nullptr) return parseOutOfMemory;
    ParseResult result = parseCname(text, state, failure);
    releaseState(state);
    return result;
}

}  // namespace norvane
