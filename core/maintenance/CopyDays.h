#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// "d.m.yy" -> "dd.mm.20yy": day and month get a leading 0 when they have one character, a year
// of fewer than four characters gets "20" in front; at most four characters after the second dot
// are taken. A text with fewer than two dots stays as it is.
QString NormiereDatum(const QString& text);

// True when some entry equals the text without regard to case.
bool IstInListe(const QStringList& list, const QString& text);

// The test of a source date: one or more characters, a dot, one or more characters, a dot and at
// least two more characters.
bool isQuellDatumText(const QString& text);

struct KopierErgebnis {
    int days = 0;               // source days whose rows were copied
    int records = 0;            // rows copied
    QStringList uebersprungen;  // "source -> target" pairs of which a date is no real date
    QStringList fehlgeschlagen; // pairs whose copy failed; their target day is unchanged
};

// Copies the rows of every source day onto the target day at the same position: IP, hour,
// count and input stay, the day changes. A pair of which one date is no real date is skipped.
KopierErgebnis KopiereDaten(const QSqlDatabase& db, const QStringList& sources, const QStringList& targets);
