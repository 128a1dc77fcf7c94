#pragma once

#include <QString>

// Every file of the system lives in one program directory: $TALLERO_HOME when set,
// else the directory of the running executable.
QString programDir();
QString programFile(const QString& fileName);
