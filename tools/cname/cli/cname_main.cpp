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
#include "norvane.h"
#include "run/status.h"

#ifdef _WIN32
#include <windows.h>
#else
// The calls of norvane 1.1 are bound at their first use; nvVersion is bound
// weakly, so that an older library, which lacks it, leaves its address null
// and cname can say what it needs before it calls anything. (On Windows the
// loader itself refuses to start cname.exe beside an older norvane.dll,
// naming the missing entry point.)
#pragma weak nvVersion
#endif

namespace {

using namespace cname;

// Whether the loaded library has the calls cname makes.
bool libraryIsRecentEnough() {
#ifdef _WIN32
    return true;
#else
    return &nvVersion != nullptr;
#endif
}

int run(int argc, char **argv) {
    setUpStandardStreams();
    if (!libraryIsRecentEnough()) {
        writeError(std::string("needs norvane ") + std::to_string(NORVANE_VERSION_MAJOR) + "." +
                   std::to_string(NORVANE_VERSION_MINOR) + " or later; the norvane library loaded is older");
        return exitUsage;
    }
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
        if (failure.error == EPIPE) return endForClosedPipe(exitWriteFailed);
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
