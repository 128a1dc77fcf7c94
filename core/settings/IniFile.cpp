#include "core/settings/IniFile.h"

#include "core/support/Cp1252.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <optional>

namespace {

constexpr int maxValueLength = 254;

QStringList readLines(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = Cp1252::decode(in.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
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

QString unquoted(const QString& value)
{
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
        value.endsWith(value.front()))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString ReadINI(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    const QStringList lines = readLines(file);
    const SectionRange range = findSection(lines, section);
    for (int i = range.first; i >= 0 && i < range.end; ++i) {
        if (!isKeyLine(lines[i], key))
            continue;
        const QString value = unquoted(lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1).trimmed());
        return value.isEmpty() ? defaultValue : value.left(maxValueLength);
    }
    return defaultValue;
}

bool WriteINI(const QString& file, const QString& section, const QString& key, const QString& value)
{
    QStringList lines = readLines(file);
    const QString keyLine = key + QLatin1Char('=') + value;
    const SectionRange range = findSection(lines, section);
    if (range.first < 0) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << keyLine;
    } else {
        int keyIndex = -1;
        for (int i = range.first; i < range.end && keyIndex < 0; ++i) {
            if (isKeyLine(lines[i], key))
                keyIndex = i;
        }
        if (keyIndex >= 0) {
            lines[keyIndex] = keyLine;
        } else {
            // After the last non-blank line of the section, so blank separators stay in place.
            int insertAt = range.end;
            while (insertAt > range.first && lines[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, keyLine);
        }
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(Cp1252::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return out.commit();
}

QString settingsFile()
{
    return programFile(QStringLiteral("einstellung.ini"));
}
