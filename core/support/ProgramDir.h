#pragma once

#include <QString>

// Every file of the system lives in one program directory: $TALLERO_HOME when set, else the
// directory of the running executable when it is writable, else the user's
// ~/.local/share/tallero (created when missing).
QString programDir();
QString programFile(const QString& fileName);

// A program of the system: in the program directory, else beside the running executable (a
// program directory set by TALLERO_HOME may hold data only).
QString programExecutable(const QString& name);
