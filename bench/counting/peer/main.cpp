// Terminals for the counting benchmarks, written without Qt so that they cost little next to the
// program measured: serves the given number of terminals from the first address on, keeps them
// idle for the warm-up, then lets every input of every terminal rise at an even pace so that all
// together make the given passages per second, then idles again while the program catches up.
// It watches the program's database from outside (when one is given) and prints what it saw as
// "key=value" lines. A real-time probe notes when the machine itself stood still, so that a poll
// gap can be told from a hole of the host.
//   bench_peer --first 127.0.40.1 --terminals 51 --rate 150 --warmup 4 --seconds 10 --drain 3
//              --database DIR/tallero.mdb [--mute-ftp-port P] [--reconnect-seconds S]
// With a mute FTP port every third terminal accepts FTP connections there and never greets.
// With reconnect seconds, all connections are dropped after the run and the terminals that had
// both connections open again within that time are counted.
// "window-start" and "window-end" lines mark the generating window as it happens.
#include "bench/counting/peer/CommitWatch.h"
#include "bench/counting/peer/DoorTimeline.h"
#include "bench/counting/peer/MachineStalls.h"
#include "bench/counting/peer/PeerClock.h"
#include "bench/counting/peer/PeerServer.h"
#include "bench/counting/peer/RunRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string first = "127.0.40.1";
    int terminals = 51;
    double rate = 150;
    double warmupSeconds = 4;
    double seconds = 10;
    double drainSeconds = 3;
    std::string database;
    int muteFtpPort = 0;
    double reconnectSeconds = 0;
};

bool parse(int argc, char* argv[], Options& options)
{
    std::map<std::string, std::string> values;
    for (int i = 1; i + 1 < argc; i += 2)
        values[argv[i]] = argv[i + 1];
    options.first = values.count("--first") ? values["--first"] : options.first;
    options.database = values["--database"];
    const auto number = [&](const char* key, double fallback) {
        return values.count(key) ? atof(values[key].c_str()) : fallback;
    };
    options.terminals = int(number("--terminals", options.terminals));
    options.rate = number("--rate", options.rate);
    options.warmupSeconds = number("--warmup", options.warmupSeconds);
    options.seconds = number("--seconds", options.seconds);
    options.drainSeconds = number("--drain", options.drainSeconds);
    options.muteFtpPort = int(number("--mute-ftp-port", 0));
    options.reconnectSeconds = number("--reconnect-seconds", 0);
    return argc % 2 == 1 && options.terminals > 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void mark(const char* line)
{
    printf("%s\n", line);
    fflush(stdout);
}

void printReport(const RunRecord::Report& report, int64_t generated, double seconds)
{
    printf("generated=%lld\nshown=%lld\ncommitted=%lld\nunexpected=%lld\nlost=%lld\n", (long long)generated,
           (long long)report.shown, (long long)report.committed, (long long)report.unexpected,
           (long long)(generated - report.committed + report.unexpected));
    printf("rate=%.1f\n", double(generated) / seconds);
    printf("commit_p50_ms=%.2f\ncommit_p99_ms=%.2f\n", percentile(report.commitMs, 0.5),
           percentile(report.commitMs, 0.99));
    printf("flash_p50_ms=%.2f\nflash_p99_ms=%.2f\n", percentile(report.flashMs, 0.5), percentile(report.flashMs, 0.99));
    printf("longest_gap_ms=%.1f\ngaps_over_100_ms=%lld\npolls=%lld\n", report.longestGapMs,
           (long long)report.gapsOver100Ms, (long long)report.polls);
    printf("machine_stall_ms=%.1f\ngap_less_stalls_ms=%.1f\n", report.longestMachineStallMs,
           report.longestGapBeyondStallsMs);
    printf("most_polls_in_1_ms=%d\npolls_in_1_ms_p50=%d\npolls_in_1_ms_p99=%d\n", report.mostPollsInOneMs,
           report.pollsInOneMsP50, report.pollsInOneMsP99);
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (!parse(argc, argv, options)) {
        fprintf(stderr, "usage: bench_peer [--database FILE] [--first ADDRESS] [--terminals N] [--rate PER_SECOND] "
                        "[--warmup S] [--seconds S] [--drain S] [--mute-ftp-port P] [--reconnect-seconds S]\n");
        return 1;
    }
    DoorTimeline timeline(options.terminals, options.rate, 7);
    RunRecord record(options.terminals, DoorTimeline::inputsPerTerminal);
    PeerServer server(options.first, options.terminals, timeline, record);
    CommitWatch commits(options.database, options.terminals, record);
    if (!server.listen() || (options.muteFtpPort > 0 && !server.listenMuteFtp(uint16_t(options.muteFtpPort))))
        return 2;
    if (!options.database.empty() && !commits.start()) {
        fprintf(stderr, "cannot watch %s\n", options.database.c_str());
        return 2;
    }
    MachineStalls stalls;
    if (!stalls.start())
        fprintf(stderr, "bench_peer: no real-time priority for the stall probe; its stalls may be its own\n");
    mark("listening");
    const int64_t start = nowUs() + int64_t(options.warmupSeconds * 1e6);
    const int64_t end = start + int64_t(options.seconds * 1e6);
    timeline.setWindow(start, end);
    record.setWindow(start, end);
    server.serveUntil(start);
    mark("window-start");
    server.serveUntil(end);
    mark("window-end");
    server.serveUntil(end + int64_t(options.drainSeconds * 1e6));
    if (options.reconnectSeconds > 0) {
        server.dropConnections();
        server.serveUntil(nowUs() + int64_t(options.reconnectSeconds * 1e6));
        printf("terminals_back=%d\n", server.terminalsBack());
    }
    commits.stop();
    stalls.stop();
    printReport(record.report(stalls), timeline.generated(), options.seconds);
    return 0;
}
