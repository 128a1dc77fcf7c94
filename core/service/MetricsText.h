#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A Prometheus text exposition built family by family: label values escaped as the format
// demands (backslash, quote, line break).
class MetricsText {
public:
    void family(const char* name, const char* type, const char* help);
    void sample(const char* name, const QList<QPair<const char*, QString>>& labels, double value);
    QByteArray text() const { return m_text; }

private:
    QByteArray m_text;
};
