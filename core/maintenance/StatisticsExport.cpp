/*
 * Turns the rows of a StatisticsModel into tab-separated bytes and writes them to a file.
 * exportPath turns a name into a usable path or refuses it. writeExport takes its path as given
 * and repeats none of those checks, so a typed name has to go through exportPath first. Nothing is
 * kept between calls.
 */
#include "core/maintenance/StatisticsExport.h"

#include "core/maintenance/StatisticsModel.h"
#include "core/support/Cp1252.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool isInside(const QString& canonicalPath, const QString& canonicalDir)
{
    return canonicalPath == canonicalDir || canonicalPath.startsWith(canonicalDir + QLatin1Char('/'));
}

// The settings, the database with its journal files, the logs and the programs are never
// replaced by an export.
bool isSystemFile(const QFileInfo& file)
{
    static const QStringList names = {
        QStringLiteral("einstellung.ini"), QStringLiteral("tallero.mdb"), QStringLiteral("tallero.mdb-wal"),
        QStringLiteral("tallero.mdb-shm"), QStringLiteral("error.log"),   QStringLiteral("log.txt"),
        QStringLiteral("statistik.log"),   QStringLiteral("log_alt.txt"), QStringLiteral("clog.txt")};
    return names.contains(file.fileName(), Qt::CaseInsensitive) ||
           file.fileName().startsWith(QLatin1String("clog_sync"), Qt::CaseInsensitive) ||
           (file.exists() && file.isExecutable());
}

// The file is written through a link, so a link counts by where it leads, even when nothing is
// there yet; a link to a link is not followed.
bool isRefusedLink(const QFileInfo& file, const QString& canonicalDir)
{
    if (!file.isSymLink())
        return false;
    const QFileInfo target(file.symLinkTarget());
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    return parent.isEmpty() || !isInside(parent, canonicalDir) || target.isSymLink() || target.isDir() ||
           isSystemFile(target);
}

} // namespace

std::optional<QString> exportPath(const QString& name)
{
    const QString dir = QFileInfo(programDir()).canonicalFilePath();
    if (dir.isEmpty() || name.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(programDir() + QLatin1Char('/') + name);
    const QFileInfo file(path);
    // canonicalFilePath is empty for a path that does not exist. The directory is resolved instead
    // of the file, which may still have to be created; a missing directory is refused.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || !isInside(parent, dir) || file.isDir() || isSystemFile(file) || isRefusedLink(file, dir))
        return std::nullopt;
    if (file.exists() && !isInside(file.canonicalFilePath(), dir))
        return std::nullopt;
    return path;
}

QByteArray exportBytes(const StatisticsModel& model)
{
    QByteArray bytes;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The last cell gets its TAB too, so the cells a and b give a, TAB, b, TAB, CR.
        for (int column = 0; column < model.columnCount(); ++column)
            bytes += Cp1252::encode(model.shownText(row, column)) + '\t';
        bytes += '\r';
    }
    return bytes;
}

bool writeExport(const QString& path, const StatisticsModel& model)
{
    QSaveFile file(path);
    const QByteArray bytes = exportBytes(model);
    // QSaveFile writes to a temporary file that commit renames to the path. When an earlier step
    // fails, commit is skipped and the temporary file is dropped.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    logError(QStringLiteral(" Private Sub cmdExport_Click "), file.errorString());
    return false;
}
