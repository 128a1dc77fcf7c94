// A client of the status API beside the counting benchmark, in a process of its own:
//   bench_api_client --address 127.0.40.250 --port 8470 --seconds 10 --mode today|live|hostile
// "today" asks /api/today once a second as the live page did and reports its answer times; "live"
// asks /api/live every 3 s as the live page does and, beside it, /api/occupancy every 400 ms as an
// entrance display does.
// "hostile" opens 2,000 idle connections from 20 client addresses and holds them past the end of
// the run, and sends one request whose header grows to 256 MiB; it reports how many connected and
// how much of the header could be sent before the server stopped reading (what the socket
// buffers take). Figures as "key=value" lines at the end.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string address = "127.0.40.250";
    int port = 8470;
    double seconds = 10;
    std::string mode = "today";
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A connected socket from the given source address (empty: any), or -1.
int connectFrom(const Options& options, const std::string& source)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!source.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(options.port));
    inet_pton(AF_INET, options.address.c_str(), &server.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes; the answer's status, 0 when none came.
int readStatus(int fd)
{
    std::string answer;
    char buffer[65536];
    pollfd readable{fd, POLLIN, 0};
    while (poll(&readable, 1, 5000) > 0) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, size_t(got));
    }
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(answer.c_str() + 9) : 0;
}

// Asks path every periodMs until the end of the run; prints the answers and their times as
// "<key>_answers", "<key>_p50_ms", "<key>_max_ms".
void askRepeatedly(const Options& options, const std::string& path, int periodMs, const std::string& key)
{
    std::vector<double> times;
    int answered = 0;
    const double end = nowMs() + options.seconds * 1000;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    while (nowMs() < end) {
        const double start = nowMs();
        const int fd = connectFrom(options, std::string());
        if (fd >= 0) {
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            answered += readStatus(fd) == 200 ? 1 : 0;
            close(fd);
            times.push_back(nowMs() - start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, int(periodMs - (nowMs() - start)))));
    }
    std::sort(times.begin(), times.end());
    printf("%s_answers=%d\n%s_p50_ms=%.1f\n%s_max_ms=%.1f\n", key.c_str(), answered, key.c_str(),
           times.empty() ? 0 : times[times.size() / 2], key.c_str(), times.empty() ? 0 : times.back());
}

// The live page (every 3 s) and an entrance display (every 400 ms) open side by side.
void askLive(const Options& options)
{
    std::thread display([&options] { askRepeatedly(options, "/api/occupancy", 400, "api_entry"); });
    askRepeatedly(options, "/api/live", 3000, "api_live");
    display.join();
}

// Sends a header line that never ends, up to 256 MiB, until the server stops reading.
void sendHugeHeader(const Options& options, double& sentMb, int& status)
{
    const int fd = connectFrom(options, std::string());
    const std::string start = "GET /api/terminals HTTP/1.1\r\nHost: x\r\nX-Gross: ";
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    const std::string chunk(1 << 20, 'a');
    size_t sent = 0;
    pollfd writable{fd, POLLOUT, 0};
    while (sent < (size_t(256) << 20) && poll(&writable, 1, 3000) > 0 && !(writable.revents & (POLLERR | POLLHUP))) {
        const ssize_t put = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put <= 0 && errno != EAGAIN)
            break;
        sent += put > 0 ? size_t(put) : 0;
    }
    sentMb = double(sent) / double(1 << 20);
    status = readStatus(fd);
    close(fd);
}

void beHostile(const Options& options)
{
    std::vector<int> idle;
    for (int i = 0; i < 2000; ++i) {
        const int fd = connectFrom(options, "127.0.41." + std::to_string(1 + i / 100));
        if (fd >= 0)
            idle.push_back(fd);
    }
    double sentMb = 0;
    int status = 0;
    sendHugeHeader(options, sentMb, status);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(options.seconds * 1000) + 5000));
    for (const int fd : idle)
        close(fd);
    printf("idle_connected=%zu\nheader_sent_mb=%.1f\nheader_status=%d\n", idle.size(), sentMb, status);
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    std::map<std::string, std::string> values;
    for (int i = 1; i + 1 < argc; i += 2)
        values[argv[i]] = argv[i + 1];
    options.address = values.count("--address") ? values["--address"] : options.address;
    options.port = values.count("--port") ? atoi(values["--port"].c_str()) : options.port;
    options.seconds = values.count("--seconds") ? atof(values["--seconds"].c_str()) : options.seconds;
    options.mode = values.count("--mode") ? values["--mode"] : options.mode;
    if (options.mode == "today")
        askRepeatedly(options, "/api/today", 1000, "api_today");
    else if (options.mode == "live")
        askLive(options);
    else
        beHostile(options);
    return 0;
}
