/* The plain program the counting benchmarks hold the station against: what counting needs and
 * nothing more, in C on one thread. It polls every terminal every 50 ms at a slot of its own,
 * counts each rising input as a passage, tells the terminal to flash and adds the passage to its
 * hour row in SQLite (WAL, synchronous=NORMAL, one transaction per answer), as the station does.
 *   plain_counter DATABASE FIRST_ADDRESS TERMINALS
 * Runs until SIGTERM or SIGINT. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { maxTerminals = 256, inputs = 4, pollIntervalUs = 50000 };

static const char* const inputNames[inputs] = {"IN1", "OUT1", "IN2", "OUT2"};
static volatile sig_atomic_t stopping = 0;

struct Terminal {
    int fd;
    int64_t nextPollUs;
    unsigned char lastBits;
};

static void requestStop(int signal)
{
    (void)signal;
    stopping = 1;
}

static int64_t nowUs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int connectTo(in_addr_t address)
{
    for (int attempt = 0; attempt < 50 && !stopping; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in at = {.sin_family = AF_INET, .sin_port = htons(3004), .sin_addr.s_addr = address};
        if (connect(fd, (struct sockaddr*)&at, sizeof at) == 0) {
            const int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            return fd;
        }
        close(fd);
        usleep(100000);
    }
    return -1;
}

static sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK)
        fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    return statement;
}

struct Store {
    sqlite3* db;
    sqlite3_stmt* begin;
    sqlite3_stmt* update;
    sqlite3_stmt* insert;
    sqlite3_stmt* commit;
};

static int openStore(struct Store* store, const char* path)
{
    if (sqlite3_open(path, &store->db) != SQLITE_OK)
        return 0;
    sqlite3_busy_timeout(store->db, 5000);
    sqlite3_exec(store->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", NULL, NULL, NULL);
    store->begin = prepare(store->db, "BEGIN IMMEDIATE");
    store->update = prepare(store->db, "UPDATE tblstatistik SET Haeufigkeit=Haeufigkeit+1 "
                                       "WHERE IP=?1 AND Eingang=?2 AND Datum=?3 AND Stunde=?4");
    store->insert = prepare(store->db, "INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                       "VALUES(?1,?2,?3,?4,1)");
    store->commit = prepare(store->db, "COMMIT");
    return store->begin && store->update && store->insert && store->commit;
}

static void run(sqlite3_stmt* statement)
{
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

static void bindKey(sqlite3_stmt* statement, const char* terminal, int input, const char* day, int hour)
{
    sqlite3_bind_text(statement, 1, terminal, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, inputNames[input], -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 3, day, -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 4, hour);
}

/* One transaction for the passages of one answer. */
static void storePassages(struct Store* store, int terminal, unsigned char risen)
{
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    char day[16];
    char name[16];
    strftime(day, sizeof day, "%Y-%m-%d", &local);
    snprintf(name, sizeof name, "T%d", terminal);
    run(store->begin);
    for (int k = 0; k < inputs; ++k) {
        if (!(risen & (1u << k)))
            continue;
        bindKey(store->update, name, k, day, local.tm_hour);
        run(store->update);
        if (sqlite3_changes(store->db) == 0) {
            bindKey(store->insert, name, k, day, local.tm_hour);
            run(store->insert);
        }
    }
    run(store->commit);
}

static void readAnswer(struct Terminal* terminal, int index, struct Store* store)
{
    unsigned char bytes[64];
    const ssize_t count = read(terminal->fd, bytes, sizeof bytes);
    if (count <= 0)
        return;
    const unsigned char bits = bytes[0] & 0x0f;
    const unsigned char risen = bits & (unsigned char)~terminal->lastBits;
    terminal->lastBits = bits;
    if (!risen)
        return;
    for (int k = 0; k < inputs; ++k) {
        const unsigned char flash[2] = {(unsigned char)(0x60 + 8 * k + 1), 0};
        if ((risen & (1u << k)) && write(terminal->fd, flash, 2) != 2)
            return;
    }
    storePassages(store, index, risen);
}

/* Sends the polls that are due; each terminal keeps its slot: the next poll is one interval after
 * the slot, not after the moment it was sent. */
static int64_t pollDue(struct Terminal* terminals, int count)
{
    const int64_t now = nowUs();
    int64_t next = now + pollIntervalUs;
    for (int i = 0; i < count; ++i) {
        if (terminals[i].nextPollUs <= now) {
            /* A terminal that has gone shows in the peer's record as a gap. */
            const ssize_t sent = write(terminals[i].fd, "AT", 2);
            (void)sent;
            while (terminals[i].nextPollUs <= now)
                terminals[i].nextPollUs += pollIntervalUs;
        }
        if (terminals[i].nextPollUs < next)
            next = terminals[i].nextPollUs;
    }
    return next;
}

int main(int argc, char* argv[])
{
    const int count = argc == 4 ? atoi(argv[3]) : 0;
    struct in_addr first;
    /* Only loopback terminals: 127.0.0.0/8 from the first to the last address. */
    if (count <= 0 || count > maxTerminals || inet_pton(AF_INET, argv[2], &first) != 1 ||
        (ntohl(first.s_addr) >> 24) != 127 || ((ntohl(first.s_addr) + (uint32_t)count - 1) >> 24) != 127) {
        fprintf(stderr, "usage: plain_counter DATABASE FIRST_ADDRESS TERMINALS (addresses in 127.0.0.0/8)\n");
        return 1;
    }
    signal(SIGTERM, requestStop);
    signal(SIGINT, requestStop);
    struct Store store;
    if (!openStore(&store, argv[1]))
        return 2;
    static struct Terminal terminals[maxTerminals];
    static struct pollfd waiting[maxTerminals];
    const int64_t start = nowUs();
    for (int i = 0; i < count; ++i) {
        terminals[i].fd = connectTo(htonl(ntohl(first.s_addr) + (uint32_t)i));
        if (terminals[i].fd < 0)
            return 3;
        terminals[i].nextPollUs = start + (int64_t)i * pollIntervalUs / count;
        waiting[i] = (struct pollfd){.fd = terminals[i].fd, .events = POLLIN};
    }
    while (!stopping) {
        const int64_t wait = pollDue(terminals, count) - nowUs();
        const struct timespec timeout = {.tv_sec = 0, .tv_nsec = wait > 0 ? (long)(wait * 1000) : 0};
        if (ppoll(waiting, (nfds_t)count, &timeout, NULL) <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (waiting[i].revents & POLLIN)
                readAnswer(&terminals[i], i, &store);
        }
    }
    sqlite3_close_v2(store.db);
    return 0;
}
