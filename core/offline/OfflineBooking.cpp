#include "core/offline/OfflineBooking.h"

#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteStatement.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>
#include <array>
#include <limits>

namespace {

// These location texts go with each logged error and name the step it came from.
const QString bookingLocation = QStringLiteral(" Sub Add2Database ");
const QString runLocation = QStringLiteral(" Private Sub Timer1_Timer ");

constexpr int secondsPerHour = 60 * 60;

// Error number logged for a record that does not convert.
constexpr int typeMismatch = 13;

// Blanks are removed wherever they stand, so "  1 2 " reads as 12, while a field of blanks alone
// gives no value. The 64-bit conversion comes first so that a number too large for qint32 is
// refused instead of wrapped.
std::optional<qint32> wholeNumber(const QString& field)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    QString text = field;
    text.remove(QLatin1Char(' '));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

// A logged line is cut here, so a hostile file cannot flood the error log.
constexpr int longestLoggedLine = 80;

// A line of 100 characters is logged as its first 80 followed by three dots; one of exactly 80
// stays whole.
QString loggedLine(const QString& line)
{
    return line.size() <= longestLoggedLine ? line : line.left(longestLoggedLine) + QStringLiteral("...");
}

// More than a record's column holds is no terminal's count; the hour rows take any count up to it
// exactly. A negative count books nothing.
bool isStoredCount(qint32 count)
{
    return count <= largestRecordCount;
}

// Reads the second part of what offlineFileIdentity() wrote: "100 500" gives 500. Text without a
// second part gives 0.
qint64 identitySize(const QString& fileIdentity)
{
    return fileIdentity.section(QLatin1Char(' '), 1, 1).toLongLong();
}

// The file still holds the booked lines at its start, in their order, and more after them.
bool wroteOnAfter(const QStringList& records, const QStringList& booked)
{
    // The strict size check also keeps std::equal within records, since it takes its length from
    // booked alone.
    return !booked.isEmpty() && records.size() > booked.size() &&
           std::equal(booked.cbegin(), booked.cend(), records.cbegin());
}

} // namespace

// Checks the fields from left to right and stops at the first that does not read, so error names
// one field only. The fields are cut by position, so a line shifted by one character is misread or
// refused.
std::optional<OfflineRecord> readOfflineLine(const QString& line, QString* error)
{
    const auto fail = [&](const QString& field) -> std::optional<OfflineRecord> {
        if (error)
            *error = field + QStringLiteral(" nicht lesbar: ") + loggedLine(line);
        return std::nullopt;
    };
    OfflineRecord record;
    record.datum = line.left(10);
    // The search begins at index 11, where the time starts. Without a later blank the time runs to
    // the end of the line.
    const int blank = line.indexOf(QLatin1Char(' '), 11);
    record.zeit = blank < 0 ? line.mid(11) : line.mid(11, blank - 11);

    const auto day = parseUserDate(record.datum);
    if (!day)
        return fail(QStringLiteral("Datum"));
    record.day = *day;
    static const QRegularExpression hourDigits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}")));
    // The hour is the first two characters, so "07:30" gives 7, but "7:30" yields "7:" and is
    // refused.
    const QString hour = record.zeit.left(2);
    if (!hourDigits.match(hour).hasMatch())
        return fail(QStringLiteral("Stunde"));
    record.stunde = hour.toInt();
    if (record.stunde > 23)
        return fail(QStringLiteral("Stunde"));
    // mid() beyond the end of the line is empty, which wholeNumber() rejects: a line that ends
    // before a count is refused, not booked as 0.
    const auto count0 = wholeNumber(line.mid(17, 6));
    if (!count0 || !isStoredCount(*count0))
        return fail(QStringLiteral("Zählerstand 1"));
    const auto count1 = wholeNumber(line.mid(23, 7));
    if (!count1 || !isStoredCount(*count1))
        return fail(QStringLiteral("Zählerstand 2"));
    record.count0 = *count0;
    record.count1 = *count1;
    return record;
}

// The order matters: identitySize() takes the part after the blank as the size.
QString offlineFileIdentity(qint64 fileTime, qint64 fileSize)
{
    return QString::number(fileTime) + QLatin1Char(' ') + QString::number(fileSize);
}

TerminalNames terminalNames(const StationSettings& settings, int index)
{
    const TerminalSettings& terminal = settings.terminal(index);
    return TerminalNames{terminal.name, terminal.inputNames[0], terminal.inputNames[1]};
}

OfflineBooking::OfflineBooking(QSqlDatabase db) : m_db(std::move(db))
{
    // Done here, outside any transaction, because SQLite does not let this setting change inside
    // one.
    execStatement(m_db, QStringLiteral("PRAGMA synchronous=FULL"), runLocation);
}

bool OfflineBooking::prepare()
{
    if (m_hourRows)
        return true;
    if (!createOfflineBookedTable(m_db, runLocation) || !createCountingSpanTable(m_db, runLocation))
        return false;
    m_hourRows.emplace(m_db, bookingLocation);
    return true;
}

bool OfflineBooking::bookDownload(const QString& address, const TerminalNames& names, const QStringList& lines,
                                  const QString& fileIdentity)
{
    if (!prepare() || !beginImmediate(m_db, runLocation))
        return false;
    QList<CountLogLine> logEntries;
    // The file is marked as sent for deletion before the deletion is asked for. If the program
    // ends between the two, the next download still knows that the old file may be gone.
    if (!bookLines(address, names, lines, fileIdentity, logEntries) || !rememberFile(address, fileIdentity, true) ||
        !commit(m_db, runLocation)) {
        rollback(m_db);
        return false;
    }
    // Set after the commit only, so a failed call leaves the number of the last successful one.
    // The text log is written here for the same reason: a rollback could not take its lines back.
    m_bookedRecords = int(logEntries.size());
    writelog(logEntries);
    return true;
}

// Compares by number of occurrences, not by mere presence, since two equal lines are two records.
// With A, A, B remembered and A, A, A, B, C downloaded, the third A and C are booked.
bool OfflineBooking::bookLines(const QString& address, const TerminalNames& names, const QStringList& lines,
                               const QString& fileIdentity, QList<CountLogLine>& logEntries)
{
    QStringList records;
    for (const QString& line : lines)
        if (carriesRecord(line))
            records.append(line);
    const QStringList bookedBefore = rememberedLines(address);
    QHash<QString, int> alreadyBooked;
    // For a file written anew the table stays empty, so even lines equal to old ones count.
    if (!isFileGone(address, fileIdentity, records, bookedBefore)) {
        for (const QString& line : bookedBefore)
            ++alreadyBooked[line];
    }
    for (const QString& line : records) {
        auto booked = alreadyBooked.find(line);
        if (booked != alreadyBooked.end() && booked.value() > 0) {
            --booked.value();
            continue;
        }
        if (Add2Database(line, names, logEntries) == Outcome::Failed)
            return false;
    }
    // All records are remembered, not just the new ones. That includes unreadable lines, which are
    // therefore not logged again when the same file comes back.
    return rememberLines(address, records);
}

OfflineBooking::Outcome OfflineBooking::Add2Database(const QString& strRemoteEintrag, const TerminalNames& names,
                                                     QList<CountLogLine>& logEntries)
{
    QString error;
    const auto record = readOfflineLine(strRemoteEintrag, &error);
    if (!record) {
        logError(bookingLocation, error, typeMismatch);
        return Outcome::Skipped;
    }
    if (std::max(record->count0, record->count1) > m_largestHourCount) {
        logError(bookingLocation,
                 QStringLiteral("Zählerstand über %1 pro Stunde nicht plausibel: ").arg(m_largestHourCount) +
                     loggedLine(strRemoteEintrag),
                 typeMismatch);
        return Outcome::Skipped;
    }
    const std::array<std::pair<QString, qint32>, 2> counts = {
        {{names.eingang0, record->count0}, {names.eingang1, record->count1}}};
    for (const auto& [eingang, count] : counts) {
        if (count > 0 &&
            m_hourRows->add({names.name, eingang, record->day, record->stunde}, count) == HourRows::Result::Failed)
            return Outcome::Failed;
    }
    // The terminal counted that hour while it was offline.
    const QDateTime hour(record->day, QTime(record->stunde, 0));
    if (!saveCountingSpan(m_db, names.name, hour, hour.addSecs(secondsPerHour), bookingLocation))
        return Outcome::Failed;
    logEntries.append(
        {QStringLiteral("Offline Snchronisation am ") + record->datum, record->zeit, record->count0, record->count1});
    return Outcome::Booked;
}

// The rowid order gives the lines back in the order they were stored, which wroteOnAfter() needs
// to compare them with the start of a file.
QStringList OfflineBooking::rememberedLines(const QString& address)
{
    QStringList lines;
    if (!prepare())
        return lines;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT Zeile FROM tblOfflineGebucht WHERE Adresse=? ORDER BY rowid"));
    query.addBindValue(address);
    if (!execLogged(query, runLocation))
        return lines;
    while (query.next())
        lines.append(query.value(0).toString());
    return lines;
}

// Replaces the address's whole list; an empty list just clears it. The caller must hold a
// transaction, or a failure between the delete and the last insert would leave a partial list.
bool OfflineBooking::rememberLines(const QString& address, const QStringList& lines)
{
    QSqlQuery forget(m_db);
    forget.prepare(QStringLiteral("DELETE FROM tblOfflineGebucht WHERE Adresse=?"));
    forget.addBindValue(address);
    if (!execLogged(forget, runLocation))
        return false;
    SqliteStatement remember(m_db, "INSERT INTO tblOfflineGebucht(Adresse,Zeile) VALUES(?1,?2)", runLocation);
    // The address is bound once for all rows; only the second parameter changes in the loop.
    remember.bind(1, address);
    for (const QString& line : lines) {
        remember.bind(2, line);
        if (!remember.run())
            return false;
    }
    return true;
}

// Answers whether the remembered lines belong to a file that no longer exists. Without a stored
// row or a deletion mark the answer is no, and the remembered lines still apply.
bool OfflineBooking::isFileGone(const QString& address, const QString& fileIdentity, const QStringList& records,
                                const QStringList& booked)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT Kennung, Loeschung FROM tblOfflineDatei WHERE Adresse=?"));
    query.addBindValue(address);
    if (!execLogged(query, runLocation) || !query.next())
        return false;
    // After a deletion whose answer never came, the very same version of the file is the one
    // booked before, and so is a larger one that begins with the booked lines; any other was
    // written anew after the deletion.
    const QString bookedIdentity = query.value(0).toString();
    if (query.value(1).toInt() == 0 || bookedIdentity == fileIdentity)
        return false;
    // With "100 500" booked, a file "200 300" is new. A file "200 800" is the old one if it begins
    // with the booked lines, and then only the lines after them count.
    return !(identitySize(fileIdentity) > identitySize(bookedIdentity) && wroteOnAfter(records, booked));
}

// INSERT OR REPLACE removes the older row only through a unique key, so the table keeps one row
// per address only while Adresse is one.
bool OfflineBooking::rememberFile(const QString& address, const QString& fileIdentity, bool deletionSent)
{
    QSqlQuery remember(m_db);
    remember.prepare(QStringLiteral("INSERT OR REPLACE INTO tblOfflineDatei(Adresse,Kennung,Loeschung) VALUES(?,?,?)"));
    remember.addBindValue(address);
    remember.addBindValue(fileIdentity);
    remember.addBindValue(deletionSent ? 1 : 0);
    return execLogged(remember, runLocation);
}

bool OfflineBooking::forgetFile(const QString& address)
{
    QSqlQuery forget(m_db);
    forget.prepare(QStringLiteral("DELETE FROM tblOfflineDatei WHERE Adresse=?"));
    forget.addBindValue(address);
    return execLogged(forget, runLocation);
}

// Commits only if work returns true; a failed commit is rolled back as well. The work must not
// begin a transaction of its own.
bool OfflineBooking::inTransaction(const std::function<bool()>& work)
{
    if (!prepare() || !beginImmediate(m_db, runLocation))
        return false;
    if (!work() || !commit(m_db, runLocation)) {
        rollback(m_db);
        return false;
    }
    return true;
}

bool OfflineBooking::forgetBooked(const QString& address)
{
    // Lines and file row go together: a row left alone would still carry its deletion mark.
    return inTransaction([&] { return rememberLines(address, {}) && forgetFile(address); });
}

// Clears the mark but keeps the lines, so the next download is compared with them whatever its
// time and size. An address without a row is no error.
bool OfflineBooking::deletionRefused(const QString& address)
{
    return inTransaction([&] {
        QSqlQuery refused(m_db);
        refused.prepare(QStringLiteral("UPDATE tblOfflineDatei SET Loeschung=0 WHERE Adresse=?"));
        refused.addBindValue(address);
        return execLogged(refused, runLocation);
    });
}
