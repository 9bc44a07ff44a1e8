// The floor of a rename run: a bare loop over the library that reads a line,
// rewrites it with dsGetUpdatedCPath and writes it, after registering the
// table's rows. No checks, no messages, no counts. Built a second time as
// bare_rename_state, over the state path (parse in rename mode, print,
// release) that dsGetUpdatedCPath took before its rewrite pass.
//
//   bare_rename TABLE < CNAMES > OUT
//   bare_rename_state TABLE < CNAMES > OUT
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifdef NORVANE_BARE_STATE_PATH
#include "state_path_reference.h"
#define registerCell nvrefRegisterCell
#define updatedPath nvrefGetUpdatedCPath
#else
#include "norvane.h"
#define registerCell dsRegisterCell
#define updatedPath dsGetUpdatedCPath
#endif

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_rename TABLE < CNAMES > OUT\n");
        return 2;
    }
    std::FILE *table = std::fopen(argv[1], "rb");
    if (table == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    char *line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    std::size_t longest = 0;
    while ((length = getline(&line, &capacity, table)) > 0) {
        if (line[length - 1] == '\n') line[--length] = '\0';
        char *fields[4];
        char *at = line;
        int count = 0;
        while (count < 4 && at != nullptr) {
            fields[count++] = at;
            at = std::strchr(at, '\t');
            if (at != nullptr) *at++ = '\0';
        }
        if (count != 4) continue;
        registerCell(fields[0], fields[1], fields[2], fields[3]);
        longest = std::max(longest, std::strlen(fields[1]) + std::strlen(fields[2]) + std::strlen(fields[3]));
    }
    std::fclose(table);

    static char inBuffer[1 << 16], outBuffer[1 << 16];
    std::setvbuf(stdin, inBuffer, _IOFBF, sizeof inBuffer);
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    std::vector<char> out;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        if (line[length - 1] == '\n') line[--length] = '\0';
        std::size_t bindings = 0;
        for (ssize_t i = 0; i < length; ++i) bindings += line[i] == '@';
        std::size_t room = static_cast<std::size_t>(length) + bindings * longest + 1;
        if (out.size() < room) out.resize(room);
        if (updatedPath(line, out.data()) == 1) {
            std::fputs(out.data(), stdout);
        } else {
            std::fwrite(line, 1, static_cast<std::size_t>(length), stdout);
        }
        std::fputc('\n', stdout);
    }
    std::free(line);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
