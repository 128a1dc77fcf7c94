/*
 * Builds paths below the program directory, which programDir() settles from the environment or
 * from a fallback found once.
 */
#include "core/support/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An installed program's folder (/usr/bin) is no place for a user's files.
QString defaultProgramDir()
{
    const QString own = QCoreApplication::applicationDirPath();
    if (QFileInfo(own).isWritable())
        return own;
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tallero");
    QDir().mkpath(user);
    return user;
}

} // namespace

QString programDir()
{
    const QString home = qEnvironmentVariable("TALLERO_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    // Worked out at the first call without TALLERO_HOME and then kept, whereas the variable is
    // read anew each time; the application object must exist by then.
    static const QString fallback = defaultProgramDir();
    return fallback;
}

QString programFile(const QString& fileName)
{
    return QDir(programDir()).filePath(fileName);
}

QString programExecutable(const QString& name)
{
    const QString inProgramDir = programFile(name);
    // A plain data file of that name does not count here.
    if (QFileInfo(inProgramDir).isExecutable())
        return inProgramDir;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}
