/*
 * Writes a count file for each of two stores, sends each through CentralUpload to a PostgreSQL
 * server and writes a third file with the sums. build() keeps the order: server first, then each
 * store written and uploaded, then the sums. Errors from the server or an upload end up in
 * m_error. A failed check in writeCountRows() shows only through QTest::currentTestFailed().
 */
#include "tests/support/CentralChain.h"

#include "core/central/CentralUpload.h"
#include "core/settings/IniDocument.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QSqlQuery>
#include <QtTest>
#include <tuple>

namespace {

const QString user = QStringLiteral("kette");
const QString password = QStringLiteral("Geheim-7x!");
const QString database = QStringLiteral("kette");
// The limit holds for one store's upload, so build() can wait twice as long.
constexpr int uploadWaitMs = 60000;

using Key = std::tuple<QString, QString, qint64, int>;

// Adds up rows that share terminal, input, day and hour. Where store A has 5, store B has 11 and
// the sum is 16; an hour found in one store only passes through unchanged. The map's order sorts
// the result by those four values.
QList<CountRow> summed(const QList<CountRow>& rows)
{
    QMap<Key, int> sums;
    for (const CountRow& row : rows)
        sums[{row.ip, row.eingang, row.day.toJulianDay(), row.hour}] += row.count;
    QList<CountRow> result;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        result.append({std::get<0>(it.key()), std::get<1>(it.key()), QDate::fromJulianDay(std::get<2>(it.key())),
                       std::get<3>(it.key()), it.value()});
    return result;
}

} // namespace

QString CentralChain::storeName(int store)
{
    return store == 0 ? QStringLiteral("Filiale A") : QStringLiteral("Filiale B");
}

// Gives the same rows on every call, which build() relies on: it asks again for the file, the
// expected row count and the sums.
QList<CountRow> CentralChain::storeRows(int store)
{
    QList<CountRow> rows =
        shopRows(QDate(2024, 1, 8), QDate(2024, 3, 31)) + shopRows(QDate(2025, 1, 6), QDate(2025, 3, 31));
    if (store == 0)
        return rows;
    // Makes B's count larger than A's even where A has none: 0 becomes 1 and 7 becomes 15.
    for (CountRow& row : rows)
        row.count = row.count * 2 + 1;
    // This is a Sunday, which shopRows() leaves out, so the row doubles no existing one. Store A
    // has 145 open days of 11 hours and 4 inputs, 6380 rows; B has 6381.
    rows.append({QStringLiteral("T1"), QStringLiteral("IN1"), QDate(2025, 1, 12), 11, 5});
    return rows;
}

bool CentralChain::startServer()
{
    if (!m_server.start() || !m_server.createUserAndDatabase(user, password, database)) {
        m_error = m_server.error();
        return false;
    }
    return true;
}

bool CentralChain::build()
{
    if (!startServer())
        return false;
    for (int store = 0; store < 2; ++store) {
        writeCountRows(storeRows(store), storeFile(store));
        // The QVERIFY checks in writeCountRows() leave only that function, so the failure has to
        // be asked for here. It is asked first, so that no upload waits for rows that were never
        // written.
        if (QTest::currentTestFailed() || !upload(storeName(store), storeFile(store), storeRows(store).size()))
            return false;
    }
    writeCountRows(summed(storeRows(0) + storeRows(1)), chainFile());
    return !QTest::currentTestFailed();
}

QString CentralChain::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString CentralChain::storeFile(int store) const
{
    return file(QStringLiteral("filiale%1.mdb").arg(store));
}

QString CentralChain::chainFile() const
{
    return file(QStringLiteral("kette.mdb"));
}

// Takes host and port from the server, so it belongs after startServer(). upload() uses the same
// values for the sending side.
CentralSettings CentralChain::readerSettings() const
{
    CentralSettings settings;
    settings.server = m_server.host();
    settings.port = m_server.port();
    settings.database = database;
    settings.user = user;
    settings.password = password;
    settings.sslMode = QStringLiteral("disable");
    return settings;
}

// As a station does: [Zentrale] active with the store's name, and its upload sends every hour row.
bool CentralChain::upload(const QString& store, const QString& databaseFile, qint64 hourRows)
{
    const QString ini = databaseFile + QStringLiteral(".ini");
    IniDocument document;
    const CentralSettings settings = readerSettings();
    const QList<std::pair<QString, QString>> values = {{QStringLiteral("Aktiv"), QStringLiteral("1")},
                                                       {QStringLiteral("Server"), settings.server},
                                                       {QStringLiteral("Port"), QString::number(settings.port)},
                                                       {QStringLiteral("Datenbank"), database},
                                                       {QStringLiteral("Benutzer"), user},
                                                       {QStringLiteral("Passwort"), password},
                                                       {QStringLiteral("SSL"), settings.sslMode},
                                                       {QStringLiteral("Filiale"), store}};
    for (const auto& [key, value] : values)
        document.setValue(QStringLiteral("Zentrale"), key, value);
    // The sender gets the path and not the document, so the settings must be on disk before it
    // starts.
    document.write(ini);

    CentralUpload sender(ini, databaseFile);
    CentralTiming timing;
    timing.pollMs = 50;
    timing.nudgeMs = 20;
    timing.retryMs = 300;
    timing.batchSize = 2000;
    sender.setTiming(timing);
    sender.start();
    QSqlDatabase central = m_server.connect(database);
    QDeadlineTimer deadline(uploadWaitMs);
    while (!deadline.hasExpired()) {
        QSqlQuery query(central);
        query.prepare(QStringLiteral("SELECT count(*) FROM zaehlwerte WHERE filiale = ?"));
        query.addBindValue(store);
        // Counting by store keeps the other store's rows out. The sender must also report that it
        // is up to date, since the row count alone says nothing about its state. A failed query
        // counts as not there yet and is tried again.
        if (query.exec() && query.next() && query.value(0).toLongLong() == hourRows &&
            sender.status().state == CentralStatus::State::UpToDate)
            return true;
        // Unlike a plain sleep, this keeps the thread's event loop running, so timers and signals
        // are still served between two looks.
        QTest::qWait(100);
    }
    m_error = QStringLiteral("Die Filiale wurde nicht vollständig übertragen: ") + sender.status().error;
    return false;
}
