/*
 * Holds a settings file as its plain list of lines and searches that list on every access, so
 * comments, blank lines and unknown keys survive a rewrite. value() and setValue() both find the
 * section's line range first and then the key inside it. Changes stay in memory until write() is
 * called.
 */
#include "core/settings/IniDocument.h"

#include "core/support/Cp1252.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace {

QStringList readLines(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = Cp1252::decode(in.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final line break leaves an empty last element. It is dropped because write() adds that
    // break again; otherwise each save would add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

// The first "=" separates, so "a=b=c" is key "a" with value "b=c".
bool isKeyLine(const QString& line, const QString& key)
{
    const int equals = line.indexOf(QLatin1Char('='));
    return equals >= 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

// Line index range [first, end) of a section's body; first == -1 when the section is missing.
struct SectionRange {
    int first = -1;
    int end = -1;
};

// Any header ends the range, so a second section of the same name is not searched. For the lines
// "[A]", "x=1", "[B]", section A gives first 1 and end 2.
SectionRange findSection(const QStringList& lines, const QString& section)
{
    SectionRange range;
    for (int i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name)
            continue;
        if (range.first >= 0) {
            range.end = i;
            return range;
        }
        if (name->compare(section, Qt::CaseInsensitive) == 0)
            range.first = i + 1;
    }
    if (range.first >= 0)
        range.end = lines.size();
    return range;
}

// The size check keeps a lone quote character from counting as a pair.
QString unquoted(const QString& value)
{
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
        value.endsWith(value.front()))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniDocument IniDocument::read(const QString& file)
{
    IniDocument document;
    document.m_lines = readLines(file);
    return document;
}

QString IniDocument::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const SectionRange range = findSection(m_lines, section);
    // A missing section has first -1, which ends the loop before it starts.
    for (int i = range.first; i >= 0 && i < range.end; ++i) {
        if (!isKeyLine(m_lines[i], key))
            continue;
        // Trimming comes before unquoting, so blanks inside quotes are kept. The first matching
        // key decides, even when it is empty and a duplicate follows.
        const QString value = unquoted(m_lines[i].mid(m_lines[i].indexOf(QLatin1Char('=')) + 1).trimmed());
        return value.isEmpty() ? defaultValue : value.left(maxValueLength);
    }
    return defaultValue;
}

bool IniDocument::isStorable(const QString& value)
{
    return std::none_of(value.begin(), value.end(), isControlCharacter);
}

// Repeats the steps of value() in the same order, so both must be changed together.
QString IniDocument::storedForm(const QString& value)
{
    return unquoted(Cp1252::decode(Cp1252::encode(value)).trimmed()).left(maxValueLength);
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!isStorable(value))
        return false;
    const QString keyLine = key + QLatin1Char('=') + value;
    const SectionRange range = findSection(m_lines, section);
    if (range.first < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << keyLine;
        return true;
    }
    for (int i = range.first; i < range.end; ++i) {
        if (isKeyLine(m_lines[i], key)) {
            m_lines[i] = keyLine;
            return true;
        }
    }
    // After the last non-blank line of the section, so blank separators stay in place.
    int insertAt = range.end;
    while (insertAt > range.first && m_lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, keyLine);
    return true;
}

bool IniDocument::write(const QString& file) const
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // An error while writing shows up in commit(), which then leaves the old file in place.
    out.write(Cp1252::encode(m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return out.commit();
}
