#pragma once

#include <QSqlDatabase>
#include <QString>

// The text with every "." replaced by "/".
QString TauschePunkte(const QString& text);

// One line of the text export: "dd/MM/yyyy hh:00 count".
QString exportZeile(const QVariant& datum, const QVariant& stunde, const QVariant& haeufigkeit);

// Appends every row of tblstatistik to the file (created when missing), one line each, ended by
// CR LF. False when the table could not be read or the file not written; the failure is logged.
bool export2txt(const QSqlDatabase& db, const QString& path);
