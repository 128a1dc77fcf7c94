/* The plain baseline of bench_tills_import: reads a till export "Datum;Stunde;Bons;Umsatz" (dates
 * TT.MM.JJJJ, decimal comma), sums the lines of each day and hour and replaces the file's days of
 * tblKassenbons in one transaction, as statistik --kassendaten does, without its checks and
 * messages. Usage: plain_receipt_import DATABASE CSV */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Upper bounds of the two static tables; 4000 distinct dates are nearly eleven years, and dayIndex
   refuses the next one. */
enum { maxDays = 4000, hoursPerDay = 24 };

struct Hour {
    long long receipts;
    /* Summed as whole cents, so adding many lines brings no rounding error; the division by 100
       comes only when the row is bound. */
    long long cents;
    /* Tells an hour named in the file, even with 0 receipts, from one that is absent and gets no
       row. */
    int given;
};

static struct Hour hours[maxDays][hoursPerDay];
static char days[maxDays][11];
static int dayCount;

/* Gives the slot of a date, adding it when new, or -1 when the table is full. The same index
   addresses days and hours. */
static int dayIndex(const char* iso)
{
    /* Searched from the newest entry, since consecutive lines of an export mostly share a day and
       then match at the first comparison. */
    for (int i = dayCount - 1; i >= 0; --i)
        if (strcmp(days[i], iso) == 0)
            return i;
    if (dayCount == maxDays)
        return -1;
    /* 11 bytes are the ten characters of YYYY-MM-DD and the terminating zero. */
    memcpy(days[dayCount], iso, 11);
    return dayCount++;
}

/* Reads an amount up to the line end without floating point: "56,85" gives 5685, "2,5" gives 250,
   "12" gives 1200. Digits after the second decimal are dropped. */
static long long cents(const char* text)
{
    long long units = 0;
    long long fraction = 0;
    /* -1 until a separator is seen, then the number of decimals taken. */
    int decimals = -1;
    for (const char* c = text; *c && *c != '\r' && *c != '\n'; ++c) {
        if (*c == ',' || *c == '.')
            decimals = 0;
        else if (decimals < 0)
            units = units * 10 + (*c - '0');
        else if (decimals < 2) {
            fraction = fraction * 10 + (*c - '0');
            ++decimals;
        }
    }
    if (decimals == 1)
        fraction *= 10;
    return units * 100 + fraction;
}

static int fail(sqlite3* db, const char* what)
{
    fprintf(stderr, "plain_receipt_import: %s: %s\n", what, sqlite3_errmsg(db));
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: plain_receipt_import DATABASE CSV\n");
        return 2;
    }
    FILE* csv = fopen(argv[2], "rb");
    if (!csv)
        return 1;
    char line[512];
    if (!fgets(line, sizeof line, csv))
        return 1;
    /* The heading was consumed above, so this loop sees data lines only. */
    while (fgets(line, sizeof line, csv)) {
        int day = 0, month = 0, year = 0, hour = 0;
        long long receipts = 0;
        int used = 0;
        /* %n is not counted in the result, hence five. For "02.01.2026;8;5;56,85" used becomes 15,
           the offset of the amount. */
        if (sscanf(line, "%d.%d.%d;%d;%lld;%n", &day, &month, &year, &hour, &receipts, &used) < 5 || hour < 0 ||
            hour >= hoursPerDay)
            return 1;
        char iso[11];
        snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
        const int index = dayIndex(iso);
        if (index < 0)
            return 1;
        hours[index][hour].receipts += receipts;
        hours[index][hour].given = 1;
        hours[index][hour].cents += cents(line + used);
    }
    fclose(csv);

    sqlite3* db = NULL;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return fail(db, "open");
    sqlite3_busy_timeout(db, 8000);
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN IMMEDIATE; CREATE TABLE IF NOT "
                         "EXISTS tblKassenbons(Datum DATE NOT NULL, Stunde SMALLINT NOT NULL, Bons INTEGER NOT NULL, "
                         "Umsatz DOUBLE, PRIMARY KEY(Datum, Stunde))",
                     NULL, NULL, NULL) != SQLITE_OK)
        return fail(db, "begin");
    sqlite3_stmt* clear = NULL;
    sqlite3_stmt* insert = NULL;
    if (sqlite3_prepare_v2(db, "DELETE FROM tblKassenbons WHERE Datum = ?", -1, &clear, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO tblKassenbons(Datum, Stunde, Bons, Umsatz) VALUES(?, ?, ?, ?)", -1,
                           &insert, NULL) != SQLITE_OK)
        return fail(db, "prepare");
    /* Deleting the whole day first also removes hours the file no longer names and keeps the
       inserts clear of the primary key. */
    for (int d = 0; d < dayCount; ++d) {
        sqlite3_bind_text(clear, 1, days[d], -1, SQLITE_STATIC);
        if (sqlite3_step(clear) != SQLITE_DONE)
            return fail(db, "delete");
        sqlite3_reset(clear);
        for (int h = 0; h < hoursPerDay; ++h) {
            if (!hours[d][h].given)
                continue;
            sqlite3_bind_text(insert, 1, days[d], -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, h);
            sqlite3_bind_int64(insert, 3, hours[d][h].receipts);
            sqlite3_bind_double(insert, 4, (double)hours[d][h].cents / 100);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return fail(db, "insert");
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(clear);
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK)
        return fail(db, "commit");
    sqlite3_close(db);
    printf("%d days imported\n", dayCount);
    return 0;
}
