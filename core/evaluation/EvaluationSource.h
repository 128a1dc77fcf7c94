#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlQuery;

// Where the evaluations read: the local file's tblstatistik, or the central server's
// stundenwerte for one store, all stores summed or the stores side by side. The queries are
// written once; this class gives them the relation and the expressions that differ, so that
// both sources give the same values: names compare without regard to (ASCII) case as the local
// column does, days come out as ISO text, and the store is always a bound value.
class EvaluationSource {
public:
    enum class Origin { Local, Central };
    enum class Stores { One, All, SideBySide };

    static EvaluationSource local();
    // The local file's hour rows multiplied by the correction factors of tblKorrekturfaktor (the
    // door's rate taken from that hour's rows of both its inputs), rounded to whole people per hour
    // row; rows of inputs without a factor as they are. The file must hold the table.
    static EvaluationSource correctedLocal();
    static EvaluationSource central(Stores stores, const QString& store = QString());
    // From the words of the settings file and the command line: origin lokal or zentrale;
    // stores alle, nebeneinander or eine (the store named). Nothing for other words or a
    // single store without a name.
    static std::optional<EvaluationSource> fromWords(const QString& origin, const QString& stores,
                                                     const QString& store);
    QString originWord() const;
    QString storesWord() const;

    Stores stores() const { return m_stores; }
    QString store() const { return m_store; }
    bool isCentral() const { return m_origin == Origin::Central; }
    bool sideBySide() const { return isCentral() && m_stores == Stores::SideBySide; }
    bool isCorrected() const { return m_corrected; }

    // The hour rows with the columns of tblstatistik (IP, Eingang, Datum, Stunde, Haeufigkeit)
    // and, on the server, filiale; to be aggregated.
    QString rows() const;
    // The same with one row per store (side by side only), terminal, input, day and hour.
    QString hourRows() const;
    // A name column (IP, Eingang) as it is grouped and ordered by, and as it is selected in a
    // grouped query.
    QString nameKey(const QString& column) const;
    QString groupedName(const QString& column) const;
    // The store in a select list (NULL unless side by side), and the store key that goes in
    // front of the name keys of GROUP BY and ORDER BY ("" unless side by side).
    QString storeColumn() const;
    QString storeKey() const;
    // Datum in a select list as ISO text.
    QString dayText() const;

    // The table of the spans in which terminals counted, and its rows with the columns of
    // tblZaehlzeit (IP, Von, Bis), for the stores chosen.
    QString spanTable() const;
    QString spanRows() const;
    // The store a span belongs to: filiale on the server, '' for the file (one store).
    QString spanStore() const;
    // A moment column (Von, Bis) in a select list as text yyyy-MM-dd HH:mm:ss.
    QString momentText(const QString& column) const;

    // The tills' receipts with the columns of tblKassenbons (Datum, Stunde, Bons, Umsatz): the
    // file's table, or the server's kassenbons of the one store chosen. None for all stores or
    // stores side by side: a day one store's tills gave would divide the receipts by every
    // store's visitors.
    std::optional<QString> receiptRows() const;
    QString receiptTable() const;

    // Prepares a statement using rows(), hourRows() or spanRows() or hourRows() once and binds the store, which comes
    // before every other value.
    bool prepare(QSqlQuery& query, const QString& sql) const;

    // A series named by store and name: "Filiale A: IN1"; the name alone without a store.
    static QVariant seriesName(const QVariant& store, const QVariant& name);

    // "Tallero" for the local file; which stores of the server otherwise.
    QString caption() const;

private:
    // Where one store is chosen, the condition on it (bound by prepare()).
    QString storeFilter() const;

    Origin m_origin = Origin::Local;
    Stores m_stores = Stores::All;
    QString m_store;
    bool m_corrected = false;
};
