/*
 * Reads or changes single keys by parsing the whole file on each call, keeping nothing in memory
 * between calls.
 */
#include "core/settings/IniFile.h"

#include "core/settings/IniDocument.h"
#include "core/support/ProgramDir.h"

QString ReadINI(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    return IniDocument::read(file).value(section, key, defaultValue);
}

bool WriteINI(const QString& file, const QString& section, const QString& key, const QString& value)
{
    IniDocument document = IniDocument::read(file);
    // A refused value stops before the file is touched.
    return document.setValue(section, key, value) && document.write(file);
}

QString settingsFile()
{
    return programFile(QStringLiteral("einstellung.ini"));
}
