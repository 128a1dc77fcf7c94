#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

// The full paths of the files of one directory (not of its subdirectories) whose names end with
// ending, compared without regard to case; ordered by name.
QStringList SucheDateien(const QString& directory, const QString& ending);

// One row of the rename table: inputs named von (without regard to case) get the name nach.
struct Namenspaar {
    QString von;
    QString nach;
};

// The new name of an input: nach of the first pair whose von equals it (Null counts as the empty
// text); no value when no pair matches.
std::optional<QString> umbenennung(const QVariant& eingang, const QVector<Namenspaar>& paare);

// The eight source names read from a source database: its distinct inputs in upper case, in the
// order the database delivers them (Null as the empty text), "leer" for the rows left over.
struct Eingangsnamen {
    QStringList namen;
    QString error; // why the file could not be read; empty on success
};
Eingangsnamen leseEingangsnamen(const QString& sourcePath);

enum class PfadPruefung {
    Gueltig,
    Ungueltig, // a path names no existing file
    Identisch, // both paths name the same file
};
PfadPruefung pruefePfade(const QString& source, const QString& target);

struct MergeErgebnis {
    qint32 n = 0;  // rows copied
    qint32 r = 0;  // rows whose input was renamed
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Appends every row of the source's tblstatistik (IP, Datum, Stunde, Haeufigkeit, Eingang) to the
// target's in one transaction; with pairs given, inputs are renamed by them. schritt runs after
// every row. On a failure nothing is added to the target and error says why.
MergeErgebnis mergeStatistik(const QString& source, const QString& target,
                             const std::optional<QVector<Namenspaar>>& paare, const std::function<void()>& schritt);
