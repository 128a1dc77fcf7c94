/*
 * Finds statistics files, reads their input names, checks a pair of paths and appends one
 * database's rows to another. mergeStatistik streams the source through a read-only connection
 * into one prepared insert on the target, passing each input through umbenennung when pairs are
 * given. The whole run is one target transaction, and failures come back as text in the result
 * objects.
 */
#include "core/maintenance/MergeDatabases.h"

#include "core/maintenance/OwnConnection.h"
#include "core/support/TextChecks.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <filesystem>

namespace {

const QString location = QStringLiteral(" Private Sub Command1_Click ");
constexpr int namenszeilen = 8;

// The fallback keeps the text from being empty, since an empty error means success to
// MergeErgebnis::ok.
QString describe(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unbekannter Datenbankfehler") : text;
}

QString notReadable(const QString& path, const QSqlError& error)
{
    return QStringLiteral("Die Datei ") + path + QStringLiteral(" ist keine Statistik-Datenbank: ") + describe(error);
}

// Null gives a null QString, which Qt treats as equal to an empty one; a pair with an empty von
// therefore matches a Null input.
QString upper(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString().toUpper();
}

} // namespace

QStringList SucheDateien(const QString& directory, const QString& ending)
{
    QStringList paths;
    const QStringList names = QDir(directory).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The ending is plain text and not a pattern: "db" also finds a file named "olddb".
        if (name.endsWith(ending, Qt::CaseInsensitive))
            paths.append(directory + QLatin1Char('/') + name);
    }
    return paths;
}

std::optional<QString> umbenennung(const QVariant& eingang, const QVector<Namenspaar>& paare)
{
    const QString e = upper(eingang);
    for (const Namenspaar& paar : paare) {
        if (paar.von.toUpper() == e)
            return paar.nach.isNull() ? QStringLiteral("") : paar.nach;
    }
    return std::nullopt;
}

Eingangsnamen leseEingangsnamen(const QString& sourcePath)
{
    Eingangsnamen result;
    OwnConnection quelle(sourcePath, OpenMode::ReadOnly, QStringLiteral("mergeQuelle"));
    if (!quelle.ok()) {
        result.error = quelle.error();
        return result;
    }
    QSqlQuery query(quelle.db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT Eingang FROM tblstatistik"))) {
        result.error = notReadable(sourcePath, query.lastError());
        return result;
    }
    while (query.next() && result.namen.size() < namenszeilen)
        result.namen.append(query.value(0).isNull() ? QStringLiteral("") : upper(query.value(0)));
    // Three distinct inputs are followed by five fillers, so a successful read always returns
    // eight names.
    while (result.namen.size() < namenszeilen)
        result.namen.append(QStringLiteral("leer"));
    return result;
}

PfadPruefung pruefePfade(const QString& source, const QString& target)
{
    if (!FileExists(source) || !FileExists(target))
        return PfadPruefung::Ungueltig;
    std::error_code error;
    // equivalent also recognises one file behind different spellings or links. The overload with
    // an error code does not throw; if the comparison fails it returns false and the paths count
    // as different.
    if (source == target || std::filesystem::equivalent(std::filesystem::path(source.toStdString()),
                                                        std::filesystem::path(target.toStdString()), error))
        return PfadPruefung::Identisch;
    return PfadPruefung::Gueltig;
}

MergeErgebnis mergeStatistik(const QString& source, const QString& target,
                             const std::optional<QVector<Namenspaar>>& paare, const std::function<void()>& schritt)
{
    MergeErgebnis result;
    OwnConnection quelle(source, OpenMode::ReadOnly, QStringLiteral("mergeQuelle"));
    OwnConnection ziel(target, OpenMode::ReadWrite, QStringLiteral("mergeZiel"));
    if (!quelle.ok() || !ziel.ok()) {
        result.error = !quelle.ok() ? quelle.error() : ziel.error();
        return result;
    }
    QSqlDatabase zielDb = ziel.db();
    QSqlQuery read(quelle.db());
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT IP,Datum,Stunde,Haeufigkeit,Eingang FROM tblstatistik"))) {
        result.error = notReadable(source, read.lastError());
        return result;
    }
    QSqlQuery insert(zielDb);
    // Prepared before the transaction begins, so a target without a fitting table is reported with
    // nothing to roll back.
    if (!insert.prepare(QStringLiteral("INSERT INTO tblstatistik(IP,Datum,Stunde,Haeufigkeit,Eingang) "
                                       "VALUES(?,?,?,?,?)"))) {
        result.error = notReadable(target, insert.lastError());
        return result;
    }
    if (!beginImmediate(zielDb, location)) {
        result.error = QStringLiteral("Die Zieldatenbank ist gesperrt oder nicht beschreibbar.");
        return result;
    }
    // Undoes all inserts. n and r keep the counts reached so far, although those rows are no
    // longer in the target.
    const auto fail = [&](const QString& error) {
        rollback(zielDb);
        result.error = error;
        return result;
    };
    while (read.next()) {
        ++result.n;
        QVariant eingang = read.value(4);
        if (paare) {
            // r counts each row that matches a pair, even when the new name equals the old one.
            if (const auto name = umbenennung(eingang, *paare)) {
                eingang = *name;
                ++result.r;
            }
        }
        // Both statements list the columns in the same order, so the first four pass through by
        // index and only Eingang, index 4, can change.
        for (int column = 0; column < 4; ++column)
            insert.bindValue(column, read.value(column));
        insert.bindValue(4, eingang);
        if (!execLogged(insert, location))
            return fail(describe(insert.lastError()));
        // Runs while the transaction is still open, so a reported row is not yet final.
        schritt();
    }
    // next() returns false at the end and on an error alike. Without this test a read that broke
    // off would be committed as a complete merge.
    if (read.lastError().isValid())
        return fail(notReadable(source, read.lastError()));
    if (!commit(zielDb, location))
        return fail(QStringLiteral("Die Zieldatenbank konnte nicht gespeichert werden."));
    return result;
}
