#pragma once

#include <QString>
#include <QStringList>

// One settings file held in memory: Windows-1252 on disk, sections and keys matched without
// regard to case, values cut to 254 characters. Changing a key keeps every other line.
class IniDocument {
public:
    static constexpr int maxValueLength = 254;

    // A missing or unreadable file gives an empty document.
    static IniDocument read(const QString& file);

    // An empty or missing value gives the default.
    QString value(const QString& section, const QString& key, const QString& defaultValue) const;
    // False, and nothing changed, for a value the file cannot hold as a single line.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Replaces the file atomically, so a crash never leaves half a file.
    bool write(const QString& file) const;

    // A value with a line break or another control character would write further lines.
    static bool isStorable(const QString& value);
    // What isStorable() refuses: CR, LF, TAB, NUL and the other control characters.
    static bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }
    // What reading the value back from the file gives: characters outside Windows-1252 become
    // "?", surrounding blanks and one pair of quotes go, at most 254 characters stay.
    static QString storedForm(const QString& value);

private:
    QStringList m_lines;
};
