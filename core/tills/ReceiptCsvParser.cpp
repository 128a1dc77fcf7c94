/*
 * Turns a till export, a CSV text with a header line, into receipts and turnover summed per day
 * and hour. The first line that is not blank must be the header: it sets the separator and the
 * columns by which later lines are read, and a bad one ends the parse. A faulty line after it is
 * recorded with its number and reading goes on, so one parse reports the faults of many lines. The
 * good lines are collected one by one and summed only at the end, when the result still counts as
 * ok.
 */
#include "core/tills/ReceiptCsvParser.h"

#include "core/support/Cp1252.h"
#include "core/support/DateValues.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

constexpr int hoursPerDay = 24;
constexpr int centsPerUnit = 100;

QString decodedText(const QByteArray& bytes)
{
    // A byte order mark settles the encoding: the rest is read as UTF-8 with no fallback, even
    // where bytes are malformed.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError() can be asked only after
    // it. Windows-1252 umlauts seldom form valid UTF-8, and an error therefore selects the code
    // page; plain ASCII reads the same either way.
    QString text = utf8(bytes);
    return utf8.hasError() ? Cp1252::decode(bytes) : text;
}

QString quotedText(const QString& text)
{
    return QStringLiteral("„") + text + QStringLiteral("“");
}

// The separator the header uses; ";" when it shows none (a single column).
QChar separatorOf(const QString& header)
{
    // A semicolon anywhere in the header wins, so commas beside it are ordinary text.
    if (header.contains(QLatin1Char(';')))
        return QLatin1Char(';');
    if (header.contains(QLatin1Char(',')))
        return QLatin1Char(',');
    return QLatin1Char(';');
}

// The fields of a line: a field that begins with '"' runs to the next lone '"', a doubled '"'
// inside standing for one. None when a quote is left open.
std::optional<QStringList> splitFields(const QString& line, QChar separator)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Allows one quoted section per field: once it has closed, a further quote is kept as text
    // until the next separator resets this.
    bool wasQuoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Separators are plain text in here, so "12,50" stays one field in a comma file. For a
            // doubled quote, ++i steps over the first and appends the second, so that it does not
            // end the section.
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                field += line.at(++i);
            else
                quoted = false;
        } else if (c == separator) {
            // Trimming also takes blanks that stood inside the quotes.
            fields.append(field.trimmed());
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('"') && !wasQuoted && field.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            // Drops the blanks read before the opening quote.
            field.clear();
        } else {
            field += c;
        }
    }
    // The text was split into lines before, so a quoted field that contains a line break ends up
    // here too.
    if (quoted)
        return std::nullopt;
    // The last field has no separator behind it; a line that ends in one gets an empty last field,
    // so "1;2;" gives three.
    fields.append(field.trimmed());
    return fields;
}

std::optional<QDate> parsedDay(const QString& text)
{
    // Demands a four-digit year, which parseUserDate() alone does not: "1.7.08" is refused here
    // instead of being read as 2008. Whether the day exists is left to parseUserDate().
    static const QRegularExpression german(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}")));
    if (german.match(text).hasMatch())
        return parseUserDate(text);
    // fromDayValue() ignores what follows the tenth character, so this pattern is what refuses
    // "2026-12-15 09:00".
    static const QRegularExpression iso(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    if (iso.match(text).hasMatch())
        return fromDayValue(text);
    return std::nullopt;
}

// "9", "09", "09:00" or "09:00:00"; any other number is no hour either.
std::optional<int> parsedHour(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,2})(:00(:00)?)?")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // At most two digits, so only the upper bound is left to check: "24" is refused here, while
    // "9:30" has already failed the pattern.
    const int hour = match.captured(1).toInt();
    if (hour >= hoursPerDay)
        return std::nullopt;
    return hour;
}

std::optional<qint64> parsedReceipts(const QString& text)
{
    // Nine digits at most keep the conversion from overflowing; a sign, a decimal or an empty cell
    // does not match.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// An amount in cents: "1234,56", "1234.56", "1.234,56", "1,234.56", "-12,5", with "€" or "EUR"
// after it. Groups of thousands only before decimals: "1.234" or "12,345" could be either.
std::optional<qint64> parsedTurnover(const QString& text)
{
    QString plain = text;
    // Blanks are removed everywhere, also between thousands: "1 234,56 €" becomes "1234,56€" and,
    // without the sign, "1234,56".
    plain.remove(QChar(0x00A0));
    plain.remove(QLatin1Char(' '));
    if (plain.endsWith(QStringLiteral("€")))
        plain.chop(1);
    else if (plain.endsWith(QLatin1String("EUR"), Qt::CaseInsensitive))
        plain.chop(3);
    static const QRegularExpression plainAmount(
        QRegularExpression::anchoredPattern(QStringLiteral("(-?)([0-9]+)(?:[.,]([0-9]{1,2}))?")));
    static const QRegularExpression germanGrouped(
        QRegularExpression::anchoredPattern(QStringLiteral("(-?)([0-9]{1,3}(?:\\.[0-9]{3})+),([0-9]{1,2})")));
    static const QRegularExpression englishGrouped(
        QRegularExpression::anchoredPattern(QStringLiteral("(-?)([0-9]{1,3}(?:,[0-9]{3})+)\\.([0-9]{1,2})")));
    // The first form that matches decides. "1.234" matches none: the plain form takes two decimals
    // at most, and the grouped forms require decimals after the other separator.
    for (const QRegularExpression* form : {&plainAmount, &germanGrouped, &englishGrouped}) {
        const QRegularExpressionMatch match = form->match(plain);
        if (!match.hasMatch())
            continue;
        QString units = match.captured(2);
        units.remove(QLatin1Char('.'));
        units.remove(QLatin1Char(','));
        // Fifteen digits times 100 still fit well into 64 bits; leading zeros count towards the
        // limit.
        if (units.size() > 15)
            return std::nullopt;
        // One decimal means tens of cents: for "-12,5" the "5" becomes "50", giving 1200 + 50 =
        // 1250. Without decimals this is "00".
        const QString decimals = match.captured(3).leftJustified(2, QLatin1Char('0'));
        const qint64 cents = units.toLongLong() * centsPerUnit + decimals.toLongLong();
        // The sign is applied to the whole amount, -1250 in that example; put on the units alone
        // it would give -1200 + 50 = -1150.
        return match.captured(1).isEmpty() ? cents : -cents;
    }
    return std::nullopt;
}

// A line of separators alone, such as ";;;", counts as blank and is skipped without an error.
bool isBlank(const QStringList& fields)
{
    return std::all_of(fields.cbegin(), fields.cend(), [](const QString& field) { return field.isEmpty(); });
}

} // namespace

QVector<QDate> ParsedReceipts::days() const
{
    QVector<QDate> result;
    for (const ReceiptHour& hour : hours) {
        // Comparing with the last day is enough only while the hours are in day order, as finish()
        // leaves them.
        if (result.isEmpty() || result.constLast() != hour.day)
            result.append(hour.day);
    }
    return result;
}

ParsedReceipts ReceiptCsvParser::parse(const QByteArray& bytes)
{
    ReceiptCsvParser parser;
    const QStringList lines = decodedText(bytes).split(QLatin1Char('\n'));
    bool headerRead = false;
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        // Splitting at the line feed leaves the carriage return of a CR LF ending on the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!headerRead) {
            headerRead = true;
            // index + 1 counts blank lines as well, so the number reported is the line's position
            // in the file.
            if (!parser.readHeader(line, index + 1))
                return parser.finish();
            continue;
        }
        parser.readLine(line, index + 1);
    }
    // The second message is added only when nothing else was reported, since earlier errors
    // already explain why no entry exists.
    if (!headerRead)
        parser.m_errors.append(QStringLiteral("Die Datei ist leer."));
    else if (parser.m_lines.isEmpty() && parser.m_errors.isEmpty())
        parser.m_errors.append(QStringLiteral("Die Datei enthält nach der Kopfzeile keine Zeile mit Bons."));
    return parser.finish();
}

void ReceiptCsvParser::fail(int lineNumber, const QString& text)
{
    // The number is filled in before the text is appended, so a "%1" inside a quoted cell stays as
    // it was typed.
    m_errors.append(QStringLiteral("Zeile %1: ").arg(lineNumber) + text);
}

// The open quote is recorded here, so a caller that gets no value only has to stop.
std::optional<QStringList> ReceiptCsvParser::fields(const QString& line, int lineNumber)
{
    const std::optional<QStringList> split = splitFields(line, m_separator);
    if (!split)
        fail(lineNumber, QStringLiteral("Ein Anführungszeichen wird nicht geschlossen."));
    return split;
}

bool ReceiptCsvParser::readHeader(const QString& line, int lineNumber)
{
    m_separator = separatorOf(line);
    const std::optional<QStringList> names = fields(line, lineNumber);
    if (!names)
        return false;
    // Kept so that readLine() can recognise a repeated header; that comparison is exact, including
    // case.
    m_header = *names;
    m_columns.count = int(names->size());
    // Columns may stand in any order and case; of two with the same name the first is used, and
    // unknown names are ignored.
    const auto find = [&](const char* name) {
        for (int column = 0; column < names->size(); ++column) {
            if (names->at(column).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return column;
        }
        return -1;
    };
    m_columns.day = find("Datum");
    m_columns.hour = find("Stunde");
    m_columns.receipts = find("Bons");
    // The one optional column: -1 is no error here and makes readLine() leave the turnover empty.
    m_columns.turnover = find("Umsatz");
    QStringList missing;
    if (m_columns.day < 0)
        missing << quotedText(QStringLiteral("Datum"));
    if (m_columns.hour < 0)
        missing << quotedText(QStringLiteral("Stunde"));
    if (m_columns.receipts < 0)
        missing << quotedText(QStringLiteral("Bons"));
    if (missing.isEmpty())
        return true;
    fail(lineNumber, QStringLiteral("Der Kopfzeile fehlt die Spalte %1 (erwartet: Datum;Stunde;Bons[;Umsatz]).")
                         .arg(missing.join(QStringLiteral(", "))));
    return false;
}

void ReceiptCsvParser::readLine(const QString& line, int lineNumber)
{
    const std::optional<QStringList> split = fields(line, lineNumber);
    if (!split || isBlank(*split))
        return;
    const QStringList& cells = *split;
    // Exports joined one after another repeat their header.
    if (cells == m_header)
        return;
    if (cells.size() > m_columns.count) {
        QString text = QStringLiteral("Die Zeile hat %1 Felder, die Kopfzeile nur %2 Spalten.")
                           .arg(cells.size())
                           .arg(m_columns.count);
        if (m_separator == QLatin1Char(','))
            text += QStringLiteral(" Ein Umsatz mit Dezimalkomma muss bei Komma als Trennzeichen in "
                                   "Anführungszeichen stehen (\"12,50\").");
        fail(lineNumber, text);
        return;
    }
    // Short lines are accepted: a cell missing at the end reads as empty, which is an error for a
    // required column and means no turnover for the optional one.
    const auto cell = [&cells](int column) { return column < cells.size() ? cells.at(column) : QString(); };
    ReceiptHour hour;
    const QString dayText = cell(m_columns.day);
    // A bad cell does not end the line at once; the others are still checked, so one line can
    // report several errors.
    const std::optional<QDate> day = parsedDay(dayText);
    if (dayText.isEmpty())
        fail(lineNumber, QStringLiteral("Das Datum fehlt."));
    else if (!day)
        fail(lineNumber, quotedText(dayText) + QStringLiteral(" ist kein Datum (TT.MM.JJJJ oder JJJJ-MM-TT)."));
    const QString hourText = cell(m_columns.hour);
    const std::optional<int> clockHour = parsedHour(hourText);
    if (hourText.isEmpty())
        fail(lineNumber, QStringLiteral("Die Stunde fehlt."));
    else if (!clockHour)
        fail(lineNumber, QStringLiteral("Stunde %1 ist keine Stunde zwischen 0 und 23.").arg(hourText));
    const QString receiptText = cell(m_columns.receipts);
    const std::optional<qint64> receipts = parsedReceipts(receiptText);
    if (receiptText.isEmpty())
        fail(lineNumber, QStringLiteral("Die Anzahl der Bons fehlt."));
    else if (!receipts)
        fail(lineNumber, quotedText(receiptText) + QStringLiteral(" ist keine Anzahl Bons (eine ganze Zahl ab 0)."));
    // Stays without a value when the column is absent or the cell empty, which is kept apart from
    // a turnover of 0.
    std::optional<qint64> turnover;
    if (m_columns.turnover >= 0 && !cell(m_columns.turnover).isEmpty()) {
        turnover = parsedTurnover(cell(m_columns.turnover));
        if (!turnover) {
            fail(lineNumber, quotedText(cell(m_columns.turnover)) +
                                 QStringLiteral(" ist kein Umsatz (ein Betrag wie 1234,56 oder 1234.56)."));
            return;
        }
    }
    if (!day || !clockHour || !receipts)
        return;
    m_lines.append(ReceiptHour{*day, *clockHour, *receipts, turnover});
}

ParsedReceipts ReceiptCsvParser::finish()
{
    ParsedReceipts parsed;
    parsed.errors = m_errors;
    // Leaves the hours empty, so the good lines of a faulty file are not passed on as if they were
    // the whole.
    if (!parsed.ok())
        return parsed;
    // Several tills give several lines of one hour.
    QMap<qint64, ReceiptHour> summed;
    for (const ReceiptHour& line : std::as_const(m_lines)) {
        // The hour is below 24, so each day and hour has a key of its own and keys sort by time:
        // hour 23 of day d gives d * 24 + 23, directly before hour 0 of the next day at (d + 1) *
        // 24. A new key starts with an empty entry.
        ReceiptHour& hour = summed[line.day.toJulianDay() * hoursPerDay + line.hour];
        hour.day = line.day;
        hour.hour = line.hour;
        hour.receipts += line.receipts;
        // One line with a turnover is enough to give the hour one: 12,50 and an empty cell make
        // 1250 cents, while only empty cells leave it without a value.
        if (line.turnoverCents)
            hour.turnoverCents = hour.turnoverCents.value_or(0) + *line.turnoverCents;
    }
    // values() follows the key order, so the hours come out oldest first whatever the order of the
    // lines; days() relies on this.
    parsed.hours = summed.values().toVector();
    return parsed;
}
