/*
 * Collects accuracy rows in the order they are added and renders them as padded text, as Markdown
 * or as CSV. All three renderings take a row's ten values from cells(), which also works out the
 * error percentages, so the numbers agree between them. The text and the CSV share the column
 * names of header(), while the Markdown table carries its own headings; a new column has to go
 * into cells() and both headings at the same place.
 */
#include "bench/accuracy/AccuracyTable.h"

#include <QSaveFile>
#include <QStringList>

namespace {

// Only the plus sign is added, as the minus comes with the number: 5 gives "+5.0", -5 gives "-5.0"
// and 0 gives "0.0".
QString percent(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 1);
}

// The net error compares the sums, so errors in opposite directions cancel out: 9 in and 11 out
// counted, where 10 and 10 are true, give -10.0, +10.0 and 0.0.
QStringList cells(const AccuracyTable::Row& row)
{
    return {row.scenario,
            row.variant,
            QString::number(row.people),
            QString::number(row.trueIn),
            QString::number(row.trueOut),
            QString::number(row.countedIn),
            QString::number(row.countedOut),
            percent(AccuracyTable::errorPercent(row.countedIn, row.trueIn)),
            percent(AccuracyTable::errorPercent(row.countedOut, row.trueOut)),
            percent(AccuracyTable::errorPercent(row.countedIn + row.countedOut, row.trueIn + row.trueOut))};
}

const QStringList& header()
{
    static const QStringList names = {QStringLiteral("scenario"),    QStringLiteral("variant"),
                                      QStringLiteral("people"),      QStringLiteral("true_in"),
                                      QStringLiteral("true_out"),    QStringLiteral("counted_in"),
                                      QStringLiteral("counted_out"), QStringLiteral("error_in_%"),
                                      QStringLiteral("error_out_%"), QStringLiteral("error_net_%")};
    return names;
}

} // namespace

void AccuracyTable::add(const Row& row)
{
    m_rows.push_back(row);
}

const std::vector<AccuracyTable::Row>& AccuracyTable::rows() const
{
    return m_rows;
}

double AccuracyTable::errorPercent(int counted, int truth)
{
    // A truth of 0 cannot be divided by, so passages counted where none happened are reported as
    // 100. Otherwise 45 counted of 50 true gives -10.
    if (truth == 0)
        return counted == 0 ? 0.0 : 100.0;
    return 100.0 * double(counted - truth) / double(truth);
}

QString AccuracyTable::text() const
{
    // The header is the first line, so the widths below cover the column names as well as the
    // values.
    std::vector<QStringList> lines{header()};
    for (const Row& row : m_rows)
        lines.push_back(cells(row));
    std::vector<int> widths(size_t(header().size()), 0);
    for (const QStringList& line : lines) {
        for (int i = 0; i < line.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], int(line.at(i).size()));
    }
    QString text;
    for (const QStringList& line : lines) {
        // Scenario and variant are text and align left; the numbers after them align right.
        for (int i = 0; i < line.size(); ++i)
            text +=
                (i < 2 ? line.at(i).leftJustified(widths[size_t(i)]) : line.at(i).rightJustified(widths[size_t(i)])) +
                QStringLiteral("  ");
        text += QLatin1Char('\n');
    }
    return text;
}

QString AccuracyTable::markdown() const
{
    QString text = QStringLiteral("| Scenario | Variant | People | True IN | True OUT | Counted IN | Counted OUT | "
                                  "Error IN | Error OUT | Error net |\n|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Row& row : m_rows) {
        const QStringList line = cells(row);
        // The first seven cells are plain; the last three are percentages, so their separator and
        // the row's end carry the % sign.
        text += QStringLiteral("| ") + line.mid(0, 7).join(QStringLiteral(" | ")) + QStringLiteral(" | ") +
                line.mid(7).join(QStringLiteral(" % | ")) + QStringLiteral(" % |\n");
    }
    return text;
}

bool AccuracyTable::writeCsv(const QString& fileName) const
{
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed write
    // leaves an earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = header().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const Row& row : m_rows) {
        QStringList fields = cells(row);
        // Names with commas are quoted, as spreadsheets read them.
        for (QString& field : fields) {
            if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')))
                field = QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        }
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}
