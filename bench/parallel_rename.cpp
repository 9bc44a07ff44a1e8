// The ordered workers on the rename of a stream: standard input cut into
// blocks of about 1 MB at line ends, each block's lines rewritten with
// dsGetUpdatedCPath by a worker process, the blocks written in order. It
// measures what -j N can gain over the bare loop (bare_rename).
//
//   parallel_rename JOBS TABLE < CNAMES > OUT
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "norvane.h"
#include "parallel.h"

namespace {

std::size_t longestNames = 0;

std::size_t registerTable(const char *name) {
    std::FILE *table = std::fopen(name, "rb");
    if (table == nullptr) {
        std::perror(name);
        std::exit(2);
    }
    cname::BlockReader reader(table);
    cname::Job job;
    std::size_t rows = 0;
    while (reader.next(job)) {
        cname::forEachLine(job, [&rows](const char *line, std::size_t length, long long) {
            std::string text(line, length);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
                fields.push_back(text.substr(start, tab - start));
            fields.push_back(text.substr(start));
            if (fields.size() != 4) return;
            dsRegisterCell(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str());
            longestNames = std::max(longestNames, fields[1].size() + fields[2].size() + fields[3].size());
            ++rows;
        });
    }
    std::fclose(table);
    return rows;
}

cname::JobResult renameBlock(const cname::Job &job) {
    cname::JobResult result;
    result.output.reserve(job.data.size() + job.data.size() / 4);
    std::string line;
    std::vector<char> out;
    cname::forEachLine(job, [&](const char *text, std::size_t length, long long) {
        std::size_t ending = length > 0 && text[length - 1] == '\n' ? 1 : 0;
        line.assign(text, length - ending);
        std::size_t bindings = 0;
        for (char c : line) bindings += c == '@';
        std::size_t room = line.size() + bindings * longestNames + 1;
        if (out.size() < room) out.resize(room);
        if (dsGetUpdatedCPath(line.c_str(), out.data()) == 1) {
            result.output += out.data();
        } else {
            result.output += line;
        }
        result.output += '\n';
    });
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: parallel_rename JOBS TABLE < CNAMES > OUT\n");
        return 2;
    }
    registerTable(argv[2]);
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    cname::OrderedWorkers workers(static_cast<unsigned>(std::atoi(argv[1])), renameBlock,
                                  [](std::uint64_t, cname::JobResult &result) {
                                      std::fwrite(result.output.data(), 1, result.output.size(), stdout);
                                  });
    cname::BlockReader reader(stdin);
    cname::Job job;
    while (reader.next(job)) workers.submit(std::move(job));
    workers.finish();
    bool flushed = std::fflush(stdout) == 0;
    // Processor time of the parent and of the workers, which the load of a
    // shared machine does not sway as it sways wall time.
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::fprintf(stderr, "processor seconds: parent %.2f user %.2f system, workers %.2f user %.2f system\n",
                 seconds(self.ru_utime), seconds(self.ru_stime), seconds(children.ru_utime),
                 seconds(children.ru_stime));
    return flushed ? 0 : 1;
}
