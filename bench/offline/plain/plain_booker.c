/* The baseline of the booking benchmark: what a plain program does to book a terminal's offline
 * log into tblstatistik. Reads the fixed columns of every line (date, hour, two counts), adds each
 * count to its hour's row (an update, else an insert) and commits once, durably.
 *   plain_booker DATABASE LOG TERMINAL INPUT0 INPUT1
 * Prints "booked=N" with the number of records booked. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Record {
    char day[11]; /* yyyy-mm-dd */
    int hour;
    int counts[2];
};

static int count(const char* line, int from, int length)
{
    char field[8];
    memcpy(field, line + from, (size_t)length);
    field[length] = '\0';
    return atoi(field);
}

/* "dd.mm.yyyy hh:mm  count0  count1": false for a line that carries no record. */
static int readRecord(const char* line, struct Record* record)
{
    if (strlen(line) < 30 || line[2] != '.' || line[5] != '.')
        return 0;
    snprintf(record->day, sizeof record->day, "%.4s-%.2s-%.2s", line + 6, line + 3, line);
    record->hour = (line[11] - '0') * 10 + (line[12] - '0');
    record->counts[0] = count(line, 17, 6);
    record->counts[1] = count(line, 23, 7);
    return record->hour >= 0 && record->hour < 24;
}

static sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        exit(1);
    }
    return statement;
}

static void bindHour(sqlite3_stmt* statement, const char* terminal, const char* input, const struct Record* record,
                     int n)
{
    sqlite3_bind_int(statement, 1, n);
    sqlite3_bind_text(statement, 2, terminal, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 3, input, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, record->day, -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 5, record->hour);
}

static void run(sqlite3_stmt* statement)
{
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

int main(int argc, char* argv[])
{
    if (argc != 6) {
        fprintf(stderr, "usage: plain_booker DATABASE LOG TERMINAL INPUT0 INPUT1\n");
        return 2;
    }
    FILE* log = fopen(argv[2], "r");
    sqlite3* db = NULL;
    if (!log || sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", NULL, NULL, NULL);
    sqlite3_stmt* update = prepare(db, "UPDATE tblstatistik SET Haeufigkeit=Haeufigkeit+?1 "
                                       "WHERE IP=?2 AND Eingang=?3 AND Datum=?4 AND Stunde=?5");
    sqlite3_stmt* insert = prepare(db, "INSERT INTO tblstatistik(Haeufigkeit,IP,Eingang,Datum,Stunde) "
                                       "VALUES(?1,?2,?3,?4,?5)");
    sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL);
    char line[256];
    long booked = 0;
    while (fgets(line, sizeof line, log)) {
        struct Record record;
        if (!readRecord(line, &record))
            continue;
        for (int input = 0; input < 2; ++input) {
            if (record.counts[input] <= 0)
                continue;
            bindHour(update, argv[3], argv[4 + input], &record, record.counts[input]);
            run(update);
            if (sqlite3_changes(db) == 0) {
                bindHour(insert, argv[3], argv[4 + input], &record, record.counts[input]);
                run(insert);
            }
        }
        ++booked;
    }
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "COMMIT: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    printf("booked=%ld\n", booked);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    fclose(log);
    return 0;
}
