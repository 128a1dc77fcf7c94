// A terminal's offline log: split into lines, read record by record and booked into a database
// file of the program directory, which each input finds empty.
#include "core/offline/OfflineBooking.h"
#include "core/offline/OfflineLog.h"
#include "core/storage/Database.h"
#include "fuzz/FuzzSupport.h"

#include <QSqlQuery>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initFuzzProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = offlineLogLines(fuzzBytes(data, size));
    if (offlineLogLines(offlineLogBytes(lines)) != lines && !lines.isEmpty() && !lines.last().isEmpty())
        __builtin_trap();
    for (const QString& line : lines) {
        QString error;
        const auto record = readOfflineLine(line, &error);
        if (record && (record->stunde < 0 || record->stunde > 23 || record->count0 > largestRecordCount ||
                       record->count1 > largestRecordCount))
            __builtin_trap();
    }
    // One database file for the whole run, emptied before each input: opening a new file per
    // input cost most of the time.
    static OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("fuzz"), OpenMode::ReadWrite);
    if (!opened.ok())
        __builtin_trap(); // a booking that cannot reach its database would test nothing
    for (const char* table : {"tblstatistik", "tblOfflineGebucht", "tblOfflineDatei"})
        QSqlQuery(opened.db).exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    OfflineBooking booking(opened.db);
    const TerminalNames names{QStringLiteral("T"), QStringLiteral("IN1"), QStringLiteral("OUT1")};
    // Booked, the same file again, its deletion refused, then gone and forgotten.
    const QString address = QStringLiteral("127.0.0.1");
    if (!booking.bookDownload(address, names, lines, QStringLiteral("1 1")) ||
        !booking.bookDownload(address, names, lines, QStringLiteral("2 1")) || !booking.deletionRefused(address) ||
        !booking.forgetBooked(address))
        __builtin_trap();
    QSqlQuery rows(opened.db);
    rows.exec(QStringLiteral("SELECT Haeufigkeit FROM tblstatistik"));
    while (rows.next()) {
        const int count = rows.value(0).toInt();
        if (count < 0 || count > 32767)
            __builtin_trap();
    }
    return 0;
}
