#pragma once

#include <QString>

// Why a file could not be written, in the words a user reads (the system's own texts are English):
// "Die Datei … kann nicht geschrieben werden: das Verzeichnis … ist nicht vorhanden."
QString fileWriteFailure(const QString& path);
