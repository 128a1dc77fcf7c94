/*
 * Finds the likely reason of a failed write by checking first the directory and then the file, and
 * returns the first that applies.
 */
#include "core/support/WriteFailure.h"

#include <QFileInfo>

QString fileWriteFailure(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo directory(file.absolutePath());
    const QString failed = QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(path);
    // A missing directory also counts as not writable, so it is tested before that.
    if (!directory.isDir())
        return failed + QStringLiteral(": das Verzeichnis %1 ist nicht vorhanden.").arg(directory.filePath());
    if (file.isDir())
        return failed + QStringLiteral(": es ist ein Verzeichnis.");
    if (!directory.isWritable())
        return failed + QStringLiteral(": das Verzeichnis %1 ist schreibgeschützt.").arg(directory.filePath());
    if (file.exists() && !file.isWritable())
        return failed + QStringLiteral(": sie ist schreibgeschützt.");
    // None of the checks explains the failure, so the text names causes they cannot see.
    return failed + QStringLiteral(" (Datenträger voll oder keine Berechtigung).");
}
