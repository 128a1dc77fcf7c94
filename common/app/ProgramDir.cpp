/*
 * Looks the directory up anew on each call; a relative TALLERO_HOME is resolved against the
 * current directory.
 */
#include "ProgramDir.h"

#include <QCoreApplication>
#include <QDir>

QString programDir()
{
    const QString home = qEnvironmentVariable("TALLERO_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString programFile(const QString& fileName)
{
    return QDir(programDir()).filePath(fileName);
}
