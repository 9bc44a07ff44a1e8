// cname: reads, prints and rewrites cnames with the norvane library.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "commands/command_table.h"
#include "io/messages.h"
#include "io/platform.h"
#include "run/status.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace cname;

int run(int argc, char **argv) {
    setUpStandardStreams();
    try {
        CommandLine line = parseCommandLine(argc, argv);
        if (line.action == Action::showText) {
            if (!writeAll(1, line.text.data(), line.text.size())) throw WriteFailure{errno};
            return exitOk;
        }
        return line.command->run(line.options);
    } catch (const UsageError &error) {
        writeError(error.what());
        return exitUsage;
    } catch (const WriteFailure &failure) {
        if (failure.error == EPIPE) return exitWriteFailed;
        writeError("cannot write standard output: " + systemError(failure.error));
        return exitWriteFailed;
    } catch (const std::bad_alloc &) {
        writeError("out of memory");
        return exitUsage;
    } catch (const std::exception &error) {
        // A file that cannot be selected, read or replaced, a worker that
        // died: the run ends at once.
        writeError(error.what());
        return exitUsage;
    }
}

}  // namespace

#ifdef _WIN32

// The arguments as the system holds them, UTF-16, passed on as UTF-8.
int wmain(int argc, wchar_t **wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const wchar_t *wide = wideArgv[i];
        int wideLength = static_cast<int>(wcslen(wide));
        int length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, &text[0], length, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return run(argc, argv.data());
}

#else

int main(int argc, char **argv) {
    return run(argc, argv);
}

#endif
