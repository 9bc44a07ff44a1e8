// The exported calls that read cname text: the parse entry and the check
// that says where and why a text is not a cname.
#include <cstdint>
#include <cstring>

#include "api.h"
#include "syntax/parser.h"

using namespace norvane;

ParseState *NORVANE_CALL dsStartParseCname(const char *cname, int resolve) {
    return startParse(cname, resolve != 0);
}

int NORVANE_CALL nvCheckCname(const char *text, int *column, char *reason, size_t reasonSize) {
    if (text == nullptr) return -1;
    SyntaxFailure failure;
    ParseResult result = diagnoseCname(text, &failure);
    if (result == parseOutOfMemory) return -2;
    bool valid = result == parseAccepted;
    if (column != nullptr) {
        // A column past INT_MAX cannot be told; such a text is over 2 GB.
        std::size_t at = failure.offset + 1;
        *column = valid ? 0 : (at > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(at));
    }
    if (reason != nullptr && reasonSize != 0) {
        const char *words = valid ? "" : failure.reason;
        std::size_t length = std::strlen(words);
        if (length >= reasonSize) length = reasonSize - 1;
        std::memcpy(reason, words, length);
        reason[length] = '\0';
    }
    return valid ? 0 : 1;
}
