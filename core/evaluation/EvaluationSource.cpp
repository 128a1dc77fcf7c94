/*
 * Turns the choice of a source into the pieces of SQL that differ between the local file and the
 * central server, so that one query text serves both. The static functions fix origin, stores and
 * correction; the other methods read these fields and give back text. The server's relations
 * rename its columns to those of the local tables, so queries name the same columns either way. A
 * single store's name stays out of the SQL: storeFilter() puts one placeholder into the relation
 * and prepare() binds the name to it, so both must agree on when a store is chosen.
 */
#include "core/evaluation/EvaluationSource.h"

#include <QSqlQuery>

namespace {

// The server's columns under the names of tblstatistik.
const QString centralColumns = QStringLiteral("terminal AS IP, eingang AS Eingang, datum AS Datum, stunde AS Stunde");

// An hour row times its input's factor at the door's people per minute in that hour (the rows of
// both its inputs), the rate held within the audits' rates; rows without a factor stay as they are.
const QString correctedRows = QStringLiteral(
    "(SELECT IP, Eingang, Datum, Stunde, CASE WHEN Basis IS NULL OR Haeufigkeit IS NULL THEN Haeufigkeit "
    "ELSE CAST(ROUND(Haeufigkeit * (Basis + Steigung * CASE WHEN Rate < RateVon THEN RateVon "
    "WHEN Rate > RateBis THEN RateBis ELSE Rate END)) AS INTEGER) END AS Haeufigkeit "
    "FROM (SELECT s.IP AS IP, s.Eingang AS Eingang, s.Datum AS Datum, s.Stunde AS Stunde, "
    "s.Haeufigkeit AS Haeufigkeit, f.Basis AS Basis, f.Steigung AS Steigung, f.RateVon AS RateVon, "
    "f.RateBis AS RateBis, CASE WHEN f.IP IS NULL THEN NULL ELSE (SELECT SUM(p.Haeufigkeit) FROM tblstatistik p "
    "WHERE p.IP = s.IP AND p.Datum = s.Datum AND p.Stunde = s.Stunde "
    "AND (p.Eingang = s.Eingang OR p.Eingang = f.Partner)) / 60.0 END AS Rate "
    "FROM tblstatistik s LEFT JOIN tblKorrekturfaktor f ON f.IP = s.IP AND f.Eingang = s.Eingang) AS roh) AS werte");

} // namespace

EvaluationSource EvaluationSource::local()
{
    // The member defaults already mean the local file: origin Local, stores All, no correction.
    return EvaluationSource();
}

EvaluationSource EvaluationSource::correctedLocal()
{
    EvaluationSource source;
    // The origin stays Local, so names, days and spans are written as for the plain file; only
    // rows(), hourRows() through it, and the caption change.
    source.m_corrected = true;
    return source;
}

EvaluationSource EvaluationSource::central(Stores stores, const QString& store)
{
    EvaluationSource source;
    source.m_origin = Origin::Central;
    source.m_stores = stores;
    // Any other choice drops the name, so fromWords() can pass on whatever stood in its place.
    if (stores == Stores::One)
        source.m_store = store;
    return source;
}

std::optional<EvaluationSource> EvaluationSource::fromWords(const QString& origin, const QString& stores,
                                                            const QString& store)
{
    // For the local file the words for the stores are not looked at.
    if (origin.compare(QLatin1String("lokal"), Qt::CaseInsensitive) == 0)
        return local();
    if (origin.compare(QLatin1String("zentrale"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The words are taken from storesWord() itself, so reading and writing them cannot drift
    // apart.
    for (Stores choice : {Stores::One, Stores::All, Stores::SideBySide}) {
        if (stores.compare(central(choice).storesWord(), Qt::CaseInsensitive) != 0)
            continue;
        if (choice == Stores::One && store.isEmpty())
            return std::nullopt;
        return central(choice, store);
    }
    return std::nullopt;
}

QString EvaluationSource::originWord() const
{
    return isCentral() ? QStringLiteral("zentrale") : QStringLiteral("lokal");
}

QString EvaluationSource::storesWord() const
{
    switch (m_stores) {
    case Stores::One:
        return QStringLiteral("eine");
    case Stores::All:
        break;
    case Stores::SideBySide:
        return QStringLiteral("nebeneinander");
    }
    return QStringLiteral("alle");
}

QString EvaluationSource::rows() const
{
    // Asked first, since a corrected source is local too and would otherwise get the plain table.
    // Example with Basis 1.1, Steigung 0.01 and rates from 2 to 10: 120 people here and 60 at the
    // partner input make 180 / 60.0 = 3 a minute, the factor is 1.1 + 0.03 = 1.13, and 120 becomes
    // 135.6, rounded to 136. A rate of 15 would count as 10.
    if (m_corrected)
        return correctedRows;
    if (!isCentral())
        return QStringLiteral("tblstatistik");
    // filiale stays selected because storeColumn() and storeKey() name it when the stores stand
    // side by side.
    return QStringLiteral("(SELECT filiale, ") + centralColumns +
           QStringLiteral(", anzahl AS Haeufigkeit FROM stundenwerte") + storeFilter() + QStringLiteral(") AS werte");
}

QString EvaluationSource::storeFilter() const
{
    return m_stores == Stores::One ? QStringLiteral(" WHERE filiale = ?") : QString();
}

QString EvaluationSource::hourRows() const
{
    // One store's rows are one per key already; all stores are summed key by key.
    if (!isCentral() || m_stores != Stores::All)
        return rows();
    // 30 people in one store and 12 in another, under the same terminal, input, day and hour,
    // become one row of 42. Such a row belongs to no single store, so filiale is left out, and
    // there is no placeholder to bind.
    return QStringLiteral("(SELECT ") + centralColumns +
           QStringLiteral(", SUM(anzahl) AS Haeufigkeit FROM stundenwerte "
                          "GROUP BY terminal, eingang, datum, stunde) AS werte");
}

// The local columns compare with NOCASE, which folds ASCII letters only; so does lower() under
// the "C" collation.
QString EvaluationSource::nameKey(const QString& column) const
{
    if (!isCentral())
        return column;
    // "IN1" and "in1" share the key "in1", while "Ä" and "ä" stay two names, as in the local file.
    return QStringLiteral("lower(") + column + QStringLiteral(" COLLATE \"C\")");
}

QString EvaluationSource::groupedName(const QString& column) const
{
    if (!isCentral())
        return column;
    // A query grouped by nameKey() may not select the bare column on the server, so an aggregate
    // picks one spelling: of "IN1" and "in1" it is "IN1", capitals coming first under "C".
    return QStringLiteral("min(") + column + QStringLiteral(" COLLATE \"C\")");
}

QString EvaluationSource::storeColumn() const
{
    // NULL keeps the select list equally long for every source, and seriesName() reads it as no
    // store.
    return sideBySide() ? QStringLiteral("filiale") : QStringLiteral("NULL");
}

QString EvaluationSource::storeKey() const
{
    // The comma belongs to the text, so a query can put it straight in front of its name keys.
    return sideBySide() ? QStringLiteral("filiale, ") : QString();
}

QString EvaluationSource::dayText() const
{
    return isCentral() ? QStringLiteral("to_char(Datum, 'YYYY-MM-DD')") : QStringLiteral("Datum");
}

QString EvaluationSource::spanTable() const
{
    return isCentral() ? QStringLiteral("zaehlzeiten") : QStringLiteral("tblZaehlzeit");
}

QString EvaluationSource::spanRows() const
{
    if (!isCentral())
        return spanTable();
    // filiale is carried along for spanStore(), which names it in the select list.
    return QStringLiteral("(SELECT filiale, terminal AS IP, von AS Von, bis AS Bis FROM zaehlzeiten") + storeFilter() +
           QStringLiteral(") AS zeiten");
}

std::optional<QString> EvaluationSource::receiptRows() const
{
    if (!isCentral())
        return receiptTable();
    if (m_stores != Stores::One)
        return std::nullopt;
    // Only a single store gets here, so the relation holds a placeholder and its statement must go
    // through prepare() as well.
    return QStringLiteral("(SELECT datum AS Datum, stunde AS Stunde, bons AS Bons, umsatz AS Umsatz FROM kassenbons") +
           storeFilter() + QStringLiteral(") AS bons");
}

QString EvaluationSource::receiptTable() const
{
    return isCentral() ? QStringLiteral("kassenbons") : QStringLiteral("tblKassenbons");
}

QString EvaluationSource::spanStore() const
{
    return isCentral() ? QStringLiteral("filiale") : QStringLiteral("''");
}

QString EvaluationSource::momentText(const QString& column) const
{
    // HH24 is needed because plain HH counts to twelve and would show 15:00 as 03:00.
    return isCentral() ? QStringLiteral("to_char(") + column + QStringLiteral(", 'YYYY-MM-DD HH24:MI:SS')") : column;
}

bool EvaluationSource::prepare(QSqlQuery& query, const QString& sql) const
{
    if (!query.prepare(sql))
        return false;
    // Must match the case in which storeFilter() writes its placeholder. Values are bound by
    // position, so the relation has to stand before any other placeholder, and callers add their
    // own values after this call. Using the relation twice would need the store twice, but it is
    // bound once.
    if (isCentral() && m_stores == Stores::One)
        query.addBindValue(m_store);
    return true;
}

QVariant EvaluationSource::seriesName(const QVariant& store, const QVariant& name)
{
    // A null name stays null even with a store, so it does not turn into a text such as "Filiale
    // A: ".
    if (name.isNull() || store.isNull())
        return name;
    return QString(store.toString() + QStringLiteral(": ") + name.toString());
}

QString EvaluationSource::caption() const
{
    if (m_corrected)
        return QStringLiteral("Tallero, korrigiert");
    if (!isCentral())
        return QStringLiteral("Tallero");
    switch (m_stores) {
    case Stores::One:
        return QStringLiteral("Zentrale, Filiale ") + m_store;
    case Stores::All:
        break;
    case Stores::SideBySide:
        return QStringLiteral("Zentrale, Filialen nebeneinander");
    }
    return QStringLiteral("Zentrale, alle Filialen");
}
