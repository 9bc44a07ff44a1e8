#include "syntax/parser.h"

#include <cstring>

#include "api.h"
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
    ParseResult failure = parseSyntaxError;
};

void advance(Parser &parser) {
    parser.token = nextToken(parser.scanner);
}

bool expect(Parser &parser, Token token) {
    if (parser.token != token) return false;
    advance(parser);
    return true;
}

bool outOfMemory(Parser &parser) {
    parser.failure = parseOutOfMemory;
    return false;
}

bool readNumber(Parser &parser) {
    return parser.token == Token::number && !parser.scanner.tokenValue.numberTooLarge;
}

// word: name | number. Leaves its text in wordBuffer; does not read on. A
// number's text is its value in decimal, leading zeros dropped.
bool readWord(Parser &parser) {
    if (parser.token != Token::name && !readNumber(parser)) return false;
    parser.wordBuffer.text = parser.scanner.tokenValue.text;
    parser.wordBuffer.length = parser.scanner.tokenValue.length;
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

// binding: at word dot word leftParen word rightParen, the current token
// being at. Leaves the token after rightParen unread.
bool binding(Parser &parser) {
    return parser.token == Token::at && wordInto(parser, setLevelLib) && parser.token == Token::dot &&
           wordInto(parser, setLevelCell) && parser.token == Token::leftParen &&
           wordInto(parser, setLevelView) && parser.token == Token::rightParen;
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
    if (parser.token != Token::name) return false;
    const TokenValue &value = parser.scanner.tokenValue;
    if (!setLevelIdent(state, value.text, value.length)) return outOfMemory(parser);
    advance(parser);
    if (parser.token == Token::leftParen) {
        advance(parser);
        if (!readNumber(parser)) return false;
        setLevelIndex(state, value.number);
        advance(parser);
        if (!expect(parser, Token::rightParen)) return false;
    }
    if (parser.token == Token::at) {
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
    // The room for every level the text can give, in one allocation. Only a
    // hint: should it fail, beginLevel grows the room itself.
    reserveLevels(*state, levelsAtMost(text));
    if (!beginLevel(*state)) return parseOutOfMemory;
    advance(parser);
    if (!binding(parser)) return parser.failure;
    advance(parser);
    while (parser.token == Token::colon) {
        if (!instance(parser)) return parser.failure;
    }
    return parser.token == Token::endOfText ? parseAccepted : parseSyntaxError;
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
