/*
 * Feeds small CSV texts, given as raw bytes, to ReceiptCsvParser::parse() and compares the hours
 * and the German error messages that come back. A table of rows drives one test slot, and
 * described() turns the parsed hours into short strings so that a row can state them as text. The
 * rows also fix the rule that a file with an error yields no hours at all. A separate slot checks
 * the list of days.
 */
#include "core/tills/ReceiptCsvParser.h"

#include <QtTest>

namespace {

// "2026-03-02 9 12 3450": day, hour, receipts and turnover in cents ("-" for none).
QStringList described(const ParsedReceipts& parsed)
{
    QStringList lines;
    for (const ReceiptHour& hour : parsed.hours)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(hour.day.toString(Qt::ISODate))
                     .arg(hour.hour)
                     .arg(hour.receipts)
                     .arg(hour.turnoverCents ? QString::number(*hour.turnoverCents) : QStringLiteral("-"));
    return lines;
}

} // namespace

class TestReceiptCsvParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first because of its _data suffix, then calls
    // linesBecomeHoursOrErrors() once per row. The values of a row must follow the column order
    // file, hours, errors.
    void linesBecomeHoursOrErrors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("hours");
        QTest::addColumn<QStringList>("errors");
        const QStringList none;

        // Here the dot groups thousands and the comma starts the cents: 1.234,50 becomes 123450.
        QTest::newRow("semicolon, German date, decimal comma")
            << QByteArray("Datum;Stunde;Bons;Umsatz\r\n02.03.2026;9;12;345,67\r\n02.03.2026;10;20;1.234,50\r\n")
            << QStringList{"2026-03-02 9 12 34567", "2026-03-02 10 20 123450"} << none;
        QTest::newRow("comma, ISO date, decimal point")
            << QByteArray("Datum,Stunde,Bons,Umsatz\n2026-03-02,9,12,345.67\n2026-03-02,10,3,1,234.50\n")
            << QStringList{}
            << QStringList{"Zeile 3: Die Zeile hat 5 Felder, die Kopfzeile nur 4 Spalten. Ein "
                           "Umsatz mit Dezimalkomma muss bei Komma als Trennzeichen in "
                           "Anführungszeichen stehen (\"12,50\")."};
        QTest::newRow("comma with a quoted decimal comma")
            << QByteArray("Datum,Stunde,Bons,Umsatz\n2026-03-02,9,12,\"345,67\"\n\"2026-03-02\",\"10\",3,\"1.234,5\"\n")
            << QStringList{"2026-03-02 9 12 34567", "2026-03-02 10 3 123450"} << none;
        // Header names match regardless of case, 09:00 counts as hour 9, and the semicolon inside
        // the quotes does not split its field.
        QTest::newRow("quotes doubled inside a quoted field, other columns ignored")
            << QByteArray("Kasse;datum;STUNDE;Bons\n\"Kasse \"\"Nord\"\"; 1\";2026-03-02;09:00;4\n")
            << QStringList{"2026-03-02 9 4 -"} << none;
        // Hour 9 gets 12 + 8 receipts and 1000 + 550 cents. Hour 8 stands last in the file but
        // first in the result, and its empty turnover stays "-" instead of becoming 0.
        QTest::newRow("several tills of one hour are summed")
            << QByteArray("Datum;Stunde;Bons;Umsatz\n2.3.2026;9;12;10\n02.03.2026;09;8;5,5\n02.03.2026;8;1;\n")
            << QStringList{"2026-03-02 8 1 -", "2026-03-02 9 20 1550"} << none;
        QTest::newRow("UTF-8 with BOM, columns in another order")
            << QByteArray("\xEF\xBB\xBFUmsatz;Bons;Stunde;Datum\n12,00 €;3;23;31.12.2026\n")
            << QStringList{"2026-12-31 23 3 1200"} << none;
        // The literal is split before the "e" because a hex escape takes all hex digits that
        // follow it, so "\xDFe" would be read as one escape.
        QTest::newRow("Windows-1252 text") << QByteArray("Datum;Stunde;Bons;Bemerkung\n02.03.2026;0;7;Gr\xFC\xDF"
                                                         "e\n")
                                           << QStringList{"2026-03-02 0 7 -"} << none;
        QTest::newRow("bad hour") << QByteArray("Datum;Stunde;Bons\n02.03.2026;9;1\n02.03.2026;24;1\n") << QStringList{}
                                  << QStringList{"Zeile 3: Stunde 24 ist keine Stunde zwischen 0 und 23."};
        QTest::newRow("bad date, several errors with their lines")
            << QByteArray("Datum;Stunde;Bons\n\n30.02.2026;9;1\n02.03.2026;x;-2\n") << QStringList{}
            << QStringList{"Zeile 3: „30.02.2026“ ist kein Datum (TT.MM.JJJJ oder JJJJ-MM-TT).",
                           "Zeile 4: Stunde x ist keine Stunde zwischen 0 und 23.",
                           "Zeile 4: „-2“ ist keine Anzahl Bons (eine ganze Zahl ab 0)."};
        QTest::newRow("grouped thousands before decimals, minus, EUR")
            << QByteArray("Datum;Stunde;Bons;Umsatz\n02.03.2026;9;1;1,234.50\n02.03.2026;10;1;-3,5 EUR\n")
            << QStringList{"2026-03-02 9 1 123450", "2026-03-02 10 1 -350"} << none;
        // Three digits after a lone comma could be thousands or decimals, so an error is expected
        // instead of a guess.
        QTest::newRow("bad turnover") << QByteArray("Datum;Stunde;Bons;Umsatz\n02.03.2026;9;1;12,345\n")
                                      << QStringList{}
                                      << QStringList{"Zeile 2: „12,345“ ist kein Umsatz (ein Betrag wie 1234,56 "
                                                     "oder 1234.56)."};
        QTest::newRow("missing column in the header")
            << QByteArray("Datum;Stunde;Umsatz\n02.03.2026;9;1\n") << QStringList{}
            << QStringList{"Zeile 1: Der Kopfzeile fehlt die Spalte „Bons“ (erwartet: Datum;Stunde;Bons[;Umsatz])."};
        QTest::newRow("missing field in a line") << QByteArray("Datum;Stunde;Bons\n02.03.2026;9\n") << QStringList{}
                                                 << QStringList{"Zeile 2: Die Anzahl der Bons fehlt."};
        QTest::newRow("open quote") << QByteArray("Datum;Stunde;Bons\n\"02.03.2026;9;1\n") << QStringList{}
                                    << QStringList{"Zeile 2: Ein Anführungszeichen wird nicht geschlossen."};
        QTest::newRow("empty file") << QByteArray("\xEF\xBB\xBF\r\n  \r\n") << QStringList{}
                                    << QStringList{"Die Datei ist leer."};
        // A line of bare separators counts as blank and brings no complaint about a missing date.
        QTest::newRow("header only") << QByteArray("Datum;Stunde;Bons\n;;\n") << QStringList{}
                                     << QStringList{"Die Datei enthält nach der Kopfzeile keine Zeile mit Bons."};
        QTest::newRow("a repeated header of joined exports")
            << QByteArray("Datum;Stunde;Bons\n02.03.2026;9;1\nDatum;Stunde;Bons\n03.03.2026;9;2\n")
            << QStringList{"2026-03-02 9 1 -", "2026-03-03 9 2 -"} << none;
    }
    void linesBecomeHoursOrErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, hours);
        QFETCH(QStringList, errors);
        const ParsedReceipts parsed = ReceiptCsvParser::parse(file);
        // The errors are compared first because QCOMPARE leaves the slot at a mismatch: an
        // unexpected message then shows up itself, not just the empty hours it caused.
        QCOMPARE(parsed.errors, errors);
        QCOMPARE(described(parsed), hours);
        QCOMPARE(parsed.ok(), errors.isEmpty());
    }

    void theDaysAreThoseOfTheFile()
    {
        const ParsedReceipts parsed =
            ReceiptCsvParser::parse("Datum;Stunde;Bons\n03.03.2026;9;1\n02.03.2026;9;1\n03.03.2026;10;1\n");
        // The file names 3 March twice and ahead of 2 March, so days() has to sort and drop
        // duplicates. The extra parentheses keep the macro from splitting its arguments at the
        // commas in the braces.
        QCOMPARE(parsed.days(), (QVector<QDate>{QDate(2026, 3, 2), QDate(2026, 3, 3)}));
    }
};

QTEST_GUILESS_MAIN(TestReceiptCsvParser)
#include "tst_ReceiptCsvParser.moc"
