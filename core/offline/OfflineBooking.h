#pragma once

#include "core/offline/OfflineLog.h"
#include "core/storage/HourRows.h"
#include "core/support/Logs.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class StationSettings;

// One record of a terminal's offline log, read from its fixed columns:
// 1-10 date, 12 up to the next blank the time (its first two characters are the hour),
// 18-23 the count of input 0, 24-30 the count of input 1 (blanks in a count are ignored).
struct OfflineRecord {
    QString datum;
    QString zeit;
    QDate day;
    int stunde = 0;
    qint32 count0 = 0;
    qint32 count1 = 0;
};

// Lines of this length or shorter carry no record.
constexpr int shortestSkippedLength = 13;
inline bool carriesRecord(const QString& line)
{
    return line.size() > shortestSkippedLength;
}

// No value when a field does not read, the hour is not 0-23 or a count is above what a terminal
// writes (999999); error then says which, with the line cut to a sane length.
std::optional<OfflineRecord> readOfflineLine(const QString& line, QString* error);

// How a downloaded version of a terminal's log is told from another: its time and size.
QString offlineFileIdentity(qint64 fileTime, qint64 fileSize);

// The names a terminal's counts are stored under.
struct TerminalNames {
    QString name;
    QString eingang0;
    QString eingang1;
};
TerminalNames terminalNames(const StationSettings& settings, int index);

// Books a terminal's offline log into tblstatistik so that each record counts once, even when
// the same file is downloaded again because deleting it on the terminal failed: the lines of the
// last booked download are remembered per terminal address in the same transaction as the counts.
// With the lines goes the version of the file they came from and whether its deletion was sent:
// when a deletion's answer was lost (or the station was killed before it could forget), a later
// download of another version is a new file and its lines all count, unless it is larger and
// begins with the booked lines: then the deletion never reached the terminal, which wrote on.
// The connection is switched to synchronous=FULL so a commit is on disk before the terminal's
// file is deleted.
class OfflineBooking {
public:
    explicit OfflineBooking(QSqlDatabase db);

    // A record that counts more than this for an input is a damaged line, refused and logged like
    // an unreadable one; by default only what the column cannot hold.
    void setLargestHourCount(qint32 count) { m_largestHourCount = count; }

    // Books, in one transaction, every record of lines not booked from this address before, and
    // remembers lines as booked with the file's version, marked as about to be deleted. Unreadable
    // records are skipped and logged. After the commit, one log.txt line per newly read record.
    // False, with nothing booked, when the database failed.
    bool bookDownload(const QString& address, const TerminalNames& names, const QStringList& lines,
                      const QString& fileIdentity = QString());
    // Records newly booked by the last successful bookDownload().
    int bookedRecords() const { return m_bookedRecords; }

    // The terminal's file is gone: its lines need no remembering any more.
    bool forgetBooked(const QString& address);
    // The terminal answered that it did not delete the file: it is still the one booked.
    bool deletionRefused(const QString& address);

    // Lines of the address booked and not yet known to be deleted on the terminal.
    QStringList rememberedLines(const QString& address);

private:
    enum class Outcome { Booked, Skipped, Failed };
    bool prepare();
    bool bookLines(const QString& address, const TerminalNames& names, const QStringList& lines,
                   const QString& fileIdentity, QList<CountLogLine>& logEntries);
    bool isFileGone(const QString& address, const QString& fileIdentity, const QStringList& records,
                    const QStringList& booked);
    bool rememberFile(const QString& address, const QString& fileIdentity, bool deletionSent);
    bool forgetFile(const QString& address);
    bool inTransaction(const std::function<bool()>& work);
    Outcome Add2Database(const QString& strRemoteEintrag, const TerminalNames& names, QList<CountLogLine>& logEntries);
    bool rememberLines(const QString& address, const QStringList& lines);

    QSqlDatabase m_db;
    qint32 m_largestHourCount = largestRecordCount;
    int m_bookedRecords = 0;
    std::optional<HourRows> m_hourRows;
};
