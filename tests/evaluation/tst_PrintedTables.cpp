/*
 * Checks that a table printed to PDF carries the same titles, row labels and numbers as the table
 * it was printed from. Each data row fills a new program directory with counts, has statistik
 * export one period as CSV and as PDF, then evaluates the same period in the window and prints
 * that too. A PDF holds no cells, so the helpers rebuild the table from the word positions that
 * pdftotext reports; that tool must be installed. The CSV file is the measure for the exported
 * PDF, the window's grid for the printed one, and the window's half runs only once the export's
 * half has passed.
 */
#include "core/settings/IniFile.h"
#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/StatistikProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/PrinterChoice.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

// A table as printed: the column titles and, per row label, the cells beside it, each in the
// order of the pages.
struct PrintedTable {
    QStringList headers;
    QMap<QString, QStringList> rows;
};

// Positions are in points from the page's left and top edges, so a greater top stands lower on the
// page. The right edge is kept because the numbers of a column are recognised by it.
struct Word {
    double left, top, right;
    QString text;
};

constexpr double near = 1.0; // points between positions that count as one

// Returns one list of words per page, in page order; a page without words still gives an empty
// list. The "-" makes pdftotext write to standard output instead of a file.
QVector<QVector<Word>> pageWords(const QString& pdf)
{
    static const QRegularExpression pattern(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QVector<QVector<Word>> pages;
    const QString html = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The piece before the first page tag is the document's head, so mid(1) drops it.
    for (const QString& page : html.split(QStringLiteral("<page ")).mid(1)) {
        QVector<Word> words;
        auto matches = pattern.globalMatch(page);
        while (matches.hasNext()) {
            const auto match = matches.next();
            // The text arrives escaped as HTML, so an ampersand comes as "&amp;" and must be
            // decoded before it can match a title from the CSV.
            words.append({match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                          QTextDocumentFragment::fromHtml(match.captured(4)).toPlainText()});
        }
        pages.append(words);
    }
    return pages;
}

// The words below the first column's title that name a row, and that title: the lowest word of
// the title's text with labels right below it (the title above the table may hold the same word).
bool findLabels(const QVector<Word>& words, const QString& firstHeader, Word& title, QVector<Word>& labels)
{
    // Both anchors matter, since a word that merely contains a date or "Summe" is no row. Rows
    // labelled in another way, such as weeks, would not be found.
    static const QRegularExpression label(QStringLiteral("^([0-9]{2}\\.[0-9]{2}\\.[0-9]{4}|Summe|Mittelwert)$"));
    labels.clear();
    for (const Word& candidate : words) {
        // The title is compared only once labels were found, because until then the caller's Word
        // holds no position.
        if (candidate.text != firstHeader || (!labels.isEmpty() && candidate.top < title.top))
            continue;
        QVector<Word> below;
        for (const Word& word : words)
            if (label.match(word.text).hasMatch() && std::abs(word.left - candidate.left) < near &&
                word.top > candidate.top)
                below.append(word);
        if (!below.isEmpty()) {
            title = candidate;
            labels = below;
        }
    }
    // readBack() takes labels.first() for the top row. When false is returned, title was never
    // assigned and must not be read.
    std::sort(labels.begin(), labels.end(), [](const Word& a, const Word& b) { return a.top < b.top; });
    return !labels.isEmpty();
}

// Puts the words into reading order, line by line and from left to right. A title wrapped as
// "Haupteingang" at top 100 and "IN" at top 112 becomes "Haupteingang IN"; an empty list gives an
// empty text, which stands for an empty cell.
QString joined(QVector<Word> words)
{
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return std::abs(a.top - b.top) < near ? a.left < b.left : a.top < b.top;
    });
    QStringList texts;
    for (const Word& word : words)
        texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

// Reads the table back from where pdftotext finds its words: the rows are the lines that start
// with a label below the first column's title, the columns the right edges their numbers share,
// a column's title the words between that title and the first row that end within its edges.
PrintedTable readBack(const QString& pdf, const QString& firstHeader)
{
    PrintedTable table;
    table.headers.append(firstHeader);
    // The top label of the first page that holds a table. A later page starting with it again
    // shows the same rows with further columns.
    QString firstLabel;
    for (const QVector<Word>& words : pageWords(pdf)) {
        Word title;
        QVector<Word> labels;
        if (!findLabels(words, firstHeader, title, labels))
            continue;
        const double labelRight = labels.first().right;
        QVector<double> edges;
        // Only words on the lines of labels define columns, as titles may end anywhere within
        // their column. Right edges less than a point apart count as one, so each column is
        // entered once.
        for (const Word& word : words)
            for (const Word& row : labels)
                if (std::abs(word.top - row.top) < near && word.left > labelRight + near &&
                    std::none_of(edges.begin(), edges.end(),
                                 [&](double edge) { return std::abs(edge - word.right) < near; }))
                    edges.append(word.right);
        std::sort(edges.begin(), edges.end());
        // Gives the first column whose right edge the word does not pass, which needs the edges
        // sorted. With edges 120 and 180, a word ending at 120.4 belongs to column 0 and one
        // ending at 150 to column 1. Words in the label column or beyond the last edge give -1.
        const auto columnOf = [&](const Word& word) {
            if (word.left < labelRight + near)
                return -1;
            for (int column = 0; column < edges.size(); ++column)
                if (word.right < edges.at(column) + near)
                    return column;
            return -1;
        };
        if (firstLabel.isEmpty())
            firstLabel = labels.first().text;
        // Titles are taken only from pages that start at the first row. A page that goes on with
        // later rows repeats columns already read, and adding its titles would double them.
        if (labels.first().text == firstLabel) {
            QVector<QVector<Word>> titles(edges.size());
            for (const Word& word : words)
                if (word.top > title.top - near && word.top < labels.first().top - near && columnOf(word) >= 0)
                    titles[columnOf(word)].append(word);
            for (const QVector<Word>& column : std::as_const(titles))
                table.headers.append(joined(column));
        }
        // Each column yields one entry even if it is blank, so later cells keep their place. A
        // label met again on a later page gets that page's cells appended to its row, which joins
        // the column blocks but requires labels to be unique.
        for (const Word& row : labels) {
            QVector<QVector<Word>> cells(edges.size());
            for (const Word& word : words)
                if (std::abs(word.top - row.top) < near && columnOf(word) >= 0)
                    cells[columnOf(word)].append(word);
            for (const QVector<Word>& cell : std::as_const(cells))
                table.rows[row.text].append(joined(cell));
        }
    }
    return table;
}

PrintedTable expected(const QStringList& headers, const QVector<QStringList>& rows)
{
    PrintedTable table{headers, {}};
    for (const QStringList& row : rows)
        table.rows[row.first()] = row.mid(1);
    return table;
}

// A shop with the given number of inputs on terminal T1, counted at 10 and at 15 o'clock from 7 to
// 16 October 2024 and on the same weekdays a year earlier, every count of two or three digits.
QStringList inputNames(int inputs)
{
    // These names differ in length and word count and one has an umlaut, unlike the even "Eingang
    // 001 Nord" pattern used for the other sizes.
    if (inputs == 7)
        return {"Haupteingang IN",
                "Haupteingang OUT",
                "Seiteneingang Parkhaus IN",
                "Seiteneingang Parkhaus OUT",
                "Lieferanteneingang IN",
                "Lieferanteneingang OUT",
                "Kasse Süd"};
    QStringList names;
    for (int input = 0; input < inputs; ++input)
        names << QStringLiteral("Eingang %1 Nord").arg(input + 1, 3, 10, QLatin1Char('0'));
    return names;
}

void writeShop(int inputs)
{
    const QStringList names = inputNames(inputs);
    QList<CountRow> rows;
    for (int day = 0; day < 10; ++day)
        for (int input = 0; input < names.size(); ++input)
            for (int hour : {10, 15}) {
                // For input 3, day 2 and 15 o'clock this is 40 + (111 + 22 + 15) % 500 = 188; the
                // range is 40 to 539.
                rows.append({QStringLiteral("T1"), names.at(input), QDate(2024, 10, 7).addDays(day), hour,
                             40 + (input * 37 + day * 11 + hour) % 500});
                // 9 October 2023 lies 364 days before 7 October 2024, so both are Mondays. Other
                // factors keep the two years apart: the same input, day and hour give 30 + (159 +
                // 14 + 15) % 480 = 218.
                rows.append({QStringLiteral("T1"), names.at(input), QDate(2023, 10, 9).addDays(day), hour,
                             30 + (input * 53 + day * 7 + hour) % 480});
            }
    writeCountRows(rows);
}

// A failing QCOMPARE leaves only this function, so a caller with more to do must ask
// QTest::currentTestFailed(). The keys come sorted from the map, hence the order of rows on paper
// is not compared.
void comparePrinted(const PrintedTable& printed, const PrintedTable& shown)
{
    QCOMPARE(printed.headers, shown.headers);
    QCOMPARE(printed.rows.keys(), shown.rows.keys());
    for (auto row = shown.rows.cbegin(); row != shown.rows.cend(); ++row)
        QCOMPARE(printed.rows.value(row.key()), row.value());
}

} // namespace

class TestPrintedTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // Lies after the last day evaluated, 16 October 2024, so the period is over whenever the
        // test runs.
        Clock::setNow(QDateTime(QDate(2024, 11, 1), QTime(10, 0)));
    }
    void cleanup()
    {
        Clock::reset();
        m_dir.reset();
    }

    void everyLabelAndNumberIsPrintedWhole_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<bool>("compared");
        // The largest case, 204 inputs with comparison, has 816 columns of numbers beside the
        // dates.
        for (int inputs : {4, 7, 40, 204})
            for (bool compared : {false, true})
                QTest::addRow("%d inputs%s", inputs, compared ? ", Vorjahr" : "") << inputs << compared;
    }

    // The report of statistik --export and the window's printout into a PDF file.
    void everyLabelAndNumberIsPrintedWhole()
    {
        QFETCH(int, inputs);
        QFETCH(bool, compared);
        writeShop(inputs);
        QStringList arguments{"--von", "07.10.2024", "--bis", "16.10.2024", "--art", "tage"};
        if (compared)
            arguments << "--vergleich"
                      << "vorjahr";
        QCOMPARE(runStatistik(*m_dir, QStringList{"--export", "tage.csv"} + arguments).exitCode, 0);
        QCOMPARE(runStatistik(*m_dir, QStringList{"--export", "tage.pdf"} + arguments).exitCode, 0);
        QVector<QStringList> csv;
        // Three bytes stand before the first title, "Datum", and would otherwise become part of
        // it.
        for (const QString& line : textLines(m_dir->read(QStringLiteral("tage.csv")).mid(3)))
            csv.append(line.split(QLatin1Char(';')));
        // One line of titles, ten days, then Summe and Mittelwert.
        QCOMPARE(csv.size(), 1 + 10 + 2);
        // The comparison turns one column per input into four: 7 inputs give 1 + 28 = 29 columns.
        QCOMPARE(csv.first().size(), 1 + inputs * (compared ? 4 : 1));
        comparePrinted(readBack(m_dir->file(QStringLiteral("tage.pdf")), QStringLiteral("Datum")),
                       expected(csv.first(), csv.mid(1)));
        if (QTest::currentTestFailed())
            return;

        // The window's printout is found below as the only PDF in the directory, so the exported
        // one has to go first.
        QFile::remove(m_dir->file(QStringLiteral("tage.pdf")));
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"), PrinterChoice::pdfTarget());
        MessageBoxRecorder boxes;
        EvaluationWindow window;
        window.show();
        control<QComboBox>(&window, "cmbEinteilung")->setCurrentText(QStringLiteral("Tage"));
        control<QComboBox>(&window, "cmbVergleich")->setCurrentIndex(compared ? 1 : 0);
        control<QLineEdit>(&window, "von")->setText(QStringLiteral("7.10.2024"));
        control<QLineEdit>(&window, "bis")->setText(QStringLiteral("16.10.2024"));
        control<QPushButton>(&window, "OK_btn_0")->click();
        // The evaluation goes on after the click returns, and the grid may be read only when it
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isEvaluating(), 60000);
        const FlexModel& grid = control<FlexGrid>(&window, "flex")->model();
        QCOMPARE(grid.headers(), csv.first());
        control<QAction>(&window, "mnuprint")->trigger();
        const QStringList pdfs = QDir(m_dir->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        // The model keeps the totals apart from the rows, while on paper they follow as rows of
        // their own.
        comparePrinted(readBack(m_dir->file(pdfs.first()), QStringLiteral("Datum")),
                       expected(grid.headers(), grid.rows() + grid.totals()));
    }

private:
    std::unique_ptr<TempProgramDir> m_dir;
};

QTEST_MAIN(TestPrintedTables)
#include "tst_PrintedTables.moc"
