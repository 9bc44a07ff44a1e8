#include "syntax/parser.h"

#include <cstring>

#include "syntax/scanner.h"

namespace norvane {
namespace {

// The text of the last word of a binding: a NAME's slice of the cname text,
// or a NUMBER written out in decimal.
struct Word {
    const char *text = nullptr;
    std::size_t length = 0;
    char digits[12] = {};
};

struct Parser {
    Scanner scanner;
    ParseState *currentState = nullptr;
    Word wordBuffer;
    int token = END_OF_TEXT;
    int previous = END_OF_TEXT;  // the token before the current one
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

// The current token is a NUMBER above 2147483647: says which, shortening a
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

bool expect(Parser &parser, int token, const char *reason) {
    if (parser.token != token) return fail(parser, reason);
    advance(parser);
    return true;
}

bool outOfMemory(Parser &parser) {
    parser.failure = parseOutOfMemory;
    return fail(parser, "out of memory");
}

void formatDecimal(Word &word, std::int32_t value) {
    // value is a NUMBER's, so never negative.
    char reversed[12];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) word.digits[i] = reversed[count - 1 - i];
    word.text = word.digits;
    word.length = count;
}

bool readNumber(Parser &parser, const char *reason) {
    if (parser.token != NUMBER) return fail(parser, reason);
    if (parser.scanner.tokenValue.numberTooLarge) return failTooLarge(parser);
    return true;
}

// word: NAME | NUMBER. Leaves its text in wordBuffer; does not read on.
bool readWord(Parser &parser, const char *reason) {
    const TokenValue &value = parser.scanner.tokenValue;
    if (parser.token == NAME) {
        parser.wordBuffer.text = value.text;
        parser.wordBuffer.length = value.length;
        return true;
    }
    if (!readNumber(parser, reason)) return false;
    formatDecimal(parser.wordBuffer, value.number);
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

// binding: AT word DOT word LPAREN word RPAREN, the current token being AT.
// Leaves the token after RPAREN unread.
bool binding(Parser &parser) {
    return (parser.token == AT || fail(parser, "expected '@' at the start")) &&
           wordInto(parser, setLevelLib, "expected a library name after '@'") &&
           (parser.token == DOT || fail(parser, "expected '.' after the library")) &&
           wordInto(parser, setLevelCell, "expected a cell name after '.'") &&
           (parser.token == LPAREN || fail(parser, "expected '(' after the cell")) &&
           wordInto(parser, setLevelView, "expected a view name after '('") &&
           (parser.token == RPAREN || fail(parser, "expected ')' after the view"));
}

// The levels that the rest of a text can still give (the instance whose
// colon was just read included): one for each colon that a name byte follows.
// A cname that outgrows the state's first room gets all the room it needs at
// once, from this count.
std::int32_t levelsAhead(const char *rest) {
    std::int32_t count = 1;
    for (const char *colon = std::strchr(rest, ':'); colon != nullptr; colon = std::strchr(colon + 1, ':')) {
        if (isNameByte(colon[1]) && count < INT32_MAX) ++count;
    }
    return count;
}

// instance: COLON NAME [LPAREN NUMBER RPAREN] [binding], the current token
// being COLON. Leaves the current token after the instance.
bool instance(Parser &parser) {
    ParseState &state = *parser.currentState;
    if (state.depth + 1 == state.libs.capacity) {
        // Only a hint: should it fail, beginLevel grows the room itself.
        std::int64_t wanted = std::int64_t{state.depth} + 1 + levelsAhead(parser.scanner.position);
        reserveLevels(state, static_cast<std::int32_t>(wanted < INT32_MAX ? wanted : INT32_MAX));
    }
    if (!beginLevel(state)) return outOfMemory(parser);
    advance(parser);
    if (parser.token != NAME)
        return fail(parser, parser.token == NUMBER ? "an identifier cannot be a number"
                                                   : "expected an identifier after ':'");
    const TokenValue &value = parser.scanner.tokenValue;
    if (!setLevelIdent(state, value.text, value.length)) return outOfMemory(parser);
    advance(parser);
    if (parser.token == LPAREN) {
        advance(parser);
        if (!readNumber(parser, "expected an index number after '('")) return false;
        setLevelIndex(state, value.number);
        advance(parser);
        if (!expect(parser, RPAREN, "expected ')' after the index")) return false;
    }
    if (parser.token == AT) {
        if (!binding(parser)) return false;
        advance(parser);
    }
    return true;
}

// What may follow a complete level: the next instance, or the end.
bool levelEnd(Parser &parser) {
    if (parser.token == COLON || parser.token == END_OF_TEXT) return true;
    if ((parser.token == NAME || parser.token == NUMBER) && parser.previous == NAME)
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
    if (!beginLevel(*state)) {
        outOfMemory(parser);
        return parseOutOfMemory;
    }
    advance(parser);
    if (!binding(parser)) return parser.failure;
    advance(parser);
    while (parser.token == COLON) {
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

bool diagnoseCname(const char *text, SyntaxFailure *failure) {
    failure->offset = 0;
    failure->reason[0] = '\0';
    ParseState *state = createState(false);
    if (state == nullptr) {
        std::memcpy(failure->reason, "out of memory", sizeof "out of memory");
        return false;
    }
    ParseResult result = parseCname(text, state, failure);
    releaseState(state);
    return result == parseAccepted;
}

}  // namespace norvane
