#include "syntax/parser.h"

#include <cstring>

#include "api.h"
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
    ParseResult failure = parseSyntaxError;
};

void advance(Parser &parser) {
    parser.token = nextToken(parser.scanner);
}

bool expect(Parser &parser, int token) {
    if (parser.token != token) return false;
    advance(parser);
    return true;
}

bool outOfMemory(Parser &parser) {
    parser.failure = parseOutOfMemory;
    return false;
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

bool readNumber(Parser &parser) {
    return parser.token == NUMBER && !parser.scanner.tokenValue.numberTooLarge;
}

// word: NAME | NUMBER. Leaves its text in wordBuffer; does not read on.
bool readWord(Parser &parser) {
    const TokenValue &value = parser.scanner.tokenValue;
    if (parser.token == NAME) {
        parser.wordBuffer.text = value.text;
        parser.wordBuffer.length = value.length;
        return true;
    }
    if (!readNumber(parser)) return false;
    formatDecimal(parser.wordBuffer, value.number);
    return true;
}

using LevelSetter = bool (*)(ParseState &, const char *, std::size_t);

// A word followed by the level operation that takes it, before the next
// token is read.
bool wordInto(Parser &parser, LevelSetter set) {
    advance(parser);
    if (!readWord(parser)) return false;
    if (!set(*parser.currentState, parser.wordBuffer.text, parser.wordBuffer.length))
        return outOfMemory(parser);
    advance(parser);
    return true;
}

// binding: AT word DOT word LPAREN word RPAREN, the current token being AT.
// Leaves the token after RPAREN unread.
bool binding(Parser &parser) {
    return parser.token == AT && wordInto(parser, setLevelLib) && parser.token == DOT &&
           wordInto(parser, setLevelCell) && parser.token == LPAREN && wordInto(parser, setLevelView) &&
           parser.token == RPAREN;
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
    if (parser.token != NAME) return false;
    const TokenValue &value = parser.scanner.tokenValue;
    if (!setLevelIdent(state, value.text, value.length)) return outOfMemory(parser);
    advance(parser);
    if (parser.token == LPAREN) {
        advance(parser);
        if (!readNumber(parser)) return false;
        setLevelIndex(state, value.number);
        advance(parser);
        if (!expect(parser, RPAREN)) return false;
    }
    if (parser.token == AT) {
        if (!binding(parser)) return false;
        advance(parser);
    }
    return true;
}

}  // namespace

ParseResult parseCname(const char *text, ParseState *state) {
    Parser parser;
    setScanText(parser.scanner, text);
    parser.currentState = state;
    if (!beginLevel(*state)) return parseOutOfMemory;
    advance(parser);
    if (!binding(parser)) return parser.failure;
    advance(parser);
    while (parser.token == COLON) {
        if (!instance(parser)) return parser.failure;
    }
    return parser.token == END_OF_TEXT ? parseAccepted : parseSyntaxError;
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

}  // namespace norvane

ParseState *NORVANE_CALL dsStartParseCname(const char *cname, int resolve) {
    return norvane::startParse(cname, resolve != 0);
}
