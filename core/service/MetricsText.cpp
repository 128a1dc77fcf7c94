/*
 * Appends metric families and their samples to one growing text. A caller writes family() before
 * that family's samples, since nothing here reorders them.
 */
#include "core/service/MetricsText.h"

#include <QByteArrayList>

namespace {

QByteArray labelValue(const QString& text)
{
    QByteArray escaped;
    // Escaping byte by byte is sound in UTF-8: the bytes of a multi-byte character never equal
    // these ASCII characters.
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return '"' + escaped + '"';
}

} // namespace

void MetricsText::family(const char* name, const char* type, const char* help)
{
    m_text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

void MetricsText::sample(const char* name, const QList<QPair<const char*, QString>>& labels, double value)
{
    m_text += name;
    if (!labels.isEmpty()) {
        QByteArrayList parts;
        for (const auto& [label, text] : labels)
            parts << QByteArray(label) + '=' + labelValue(text);
        m_text += '{' + parts.join(',') + '}';
    }
    // Fifteen digits keep 1234567 whole; the default six would give 1.23457e+06.
    m_text += ' ' + QByteArray::number(value, 'g', 15) + '\n';
}
