#include "core/support/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString programExecutable(const QString& name)
{
    const QString inProgramDir = programFile(name);
    if (QFileInfo(inProgramDir).isExecutable())
        return inProgramDir;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}
