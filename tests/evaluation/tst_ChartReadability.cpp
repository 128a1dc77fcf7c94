/*
 * Drives the evaluation window's charts through their menu actions and checks whether a person
 * could read the result: legend names, colours, line styles, grouping of small inputs, and notes
 * about a changed display. Each test writes generated counts, selects the chart view and usually a
 * type, and lets runPeriod() evaluate a date range. It then inspects the chart, its plan and the
 * legend list. The printing test goes further, turning the PDF into words and pixels with
 * pdftotext and pdftoppm to find the line sample beside each name. The window is created at first
 * use, so counts and settings have to be written before it is touched.
 */
#include "core/settings/IniFile.h"
#include "core/support/Clock.h"
#include "core/support/ProgramDir.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/MatrixSum.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/PrinterChoice.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QValueAxis>
#include <QtTest>
#include <memory>

namespace {

// The order sets the size of the counts in dailyRows(), so "Haupteingang Ein" is the smallest and
// "Lieferhof" the largest. It is not alphabetical, so tests that compare with the legend sort a
// copy or spell the order out.
const QStringList sevenInputs = {"Haupteingang Ein", "Haupteingang Aus", "Nordeingang Ein", "Nordeingang Aus",
                                 "Parkhaus Ein",     "Parkhaus Aus",     "Lieferhof"};

// Every day from first to last, at 10 o'clock: input i counts 10 * (i + 1) plus the day of the month.
QList<CountRow> dailyRows(const QStringList& inputs, const QDate& first, const QDate& last)
{
    QList<CountRow> rows;
    for (QDate day = first; day <= last; day = day.addDays(1))
        for (int input = 0; input < inputs.size(); ++input)
            rows.append({QStringLiteral("T1"), inputs.at(input), day, 10, 10 * (input + 1) + day.day()});
    return rows;
}

// A word of a PDF page as pdftotext finds it, in points from the page's top left corner.
struct PdfWord {
    int page; // from 1
    QRectF box;
    QString text;
};

QVector<PdfWord> pdfWords(const QString& pdf)
{
    // Static, so the expression is compiled once and not again for each call.
    static const QRegularExpression pattern(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QVector<PdfWord> words;
    // The final "-" makes pdftotext write to its standard output, and -bbox adds the coordinates
    // of each word.
    const QString html = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The text before the first page tag is dropped, so list index 0 is page 1 and page + 1 below
    // gives the number.
    const QStringList pages = html.split(QStringLiteral("<page ")).mid(1);
    for (int page = 0; page < pages.size(); ++page) {
        auto matches = pattern.globalMatch(pages.at(page));
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
            const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
            words.append({page + 1, QRectF(topLeft, bottomRight), match.captured(5)});
        }
    }
    return words;
}

// Where a legend entry's name stands: its words one after the other on one line, the first
// preceded by nothing on that line within a few word heights (the text block above names the
// same inputs in sentences). The first word's box; none when the name is not printed so.
std::optional<PdfWord> legendName(const QVector<PdfWord>& words, const QString& name)
{
    // A legend name such as "Haupteingang Ein – 2026" reaches the PDF as four separate words,
    // which have to be found again one by one.
    const QStringList tokens = name.split(QLatin1Char(' '));
    for (const PdfWord& first : words) {
        if (first.text != tokens.first())
            continue;
        const double height = first.box.height();
        // The tops may differ by less than a quarter of the word height, which allows for rounding
        // but not for the next line.
        const auto sameLine = [&](const PdfWord& word) {
            return word.page == first.page && std::abs(word.box.top() - first.box.top()) < height / 4;
        };
        // For a word 10 points high that starts at x = 100, another word on its line ending beyond
        // 80 and up to 100 marks it as part of running text. The word itself does not count, since
        // its right edge lies past its left one.
        const bool alone = std::none_of(words.begin(), words.end(), [&](const PdfWord& word) {
            return sameLine(word) && word.box.right() <= first.box.left() &&
                   word.box.right() > first.box.left() - 2 * height;
        });
        PdfWord last = first;
        bool whole = alone;
        for (int token = 1; whole && token < tokens.size(); ++token) {
            // The next word must begin at or after the end of the last one and less than one word
            // height further on, so a like word elsewhere on the line is not taken.
            const auto next = std::find_if(words.begin(), words.end(), [&](const PdfWord& word) {
                return sameLine(word) && word.text == tokens.at(token) && word.box.left() >= last.box.right() &&
                       word.box.left() < last.box.right() + height;
            });
            whole = next != words.end();
            if (whole)
                last = *next;
        }
        // If the chain breaks, the search goes on with the next place where the first word occurs.
        if (whole)
            return first;
    }
    return std::nullopt;
}

// The marker left of a legend entry's name on the page's picture: the runs of coloured pixel
// columns within half a word height of the name's middle, from the name leftwards until a gap
// wider than the word is high, and the most saturated colour met.
struct Marker {
    // One run means a solid sample; a dashed one is broken into several.
    int runs = 0;
    int length = 0; // pixels from the first run's start to the last run's end
    // Stays invalid while no coloured pixel is met.
    QColor color;
};

Marker markerBefore(const QImage& page, const QRectF& nameBox, double pixelsPerPoint)
{
    // PDF coordinates are in points and the picture is in pixels. At 150 dpi the factor is 150 /
    // 72, so a name 12 points high covers 25 pixels.
    const QRectF box(nameBox.topLeft() * pixelsPerPoint, nameBox.bottomRight() * pixelsPerPoint);
    const int top = qRound(box.center().y() - box.height() / 2);
    const int bottom = qRound(box.center().y() + box.height() / 2);
    // White paper, grey and black lettering fail the saturation test, and very dark pixels fail
    // the brightness test.
    const auto coloured = [](const QColor& pixel) { return pixel.hsvSaturation() > 60 && pixel.value() > 60; };
    Marker marker;
    int right = -1;
    int white = 0;
    bool inRun = false;
    // The scan starts a fifth of the word height left of the name, so that the edge of its first
    // letter is not sampled.
    for (int x = qRound(box.left() - box.height() / 5); x >= 0; --x) {
        QColor strongest;
        for (int y = top; y <= bottom; ++y) {
            const QColor pixel = page.pixelColor(x, y);
            if (coloured(pixel) && pixel.hsvSaturation() > strongest.hsvSaturation())
                strongest = pixel;
        }
        // A column without colour ends the current run. Blank columns count once a first run has
        // been seen, so the space between name and marker does not stop the scan. With a box 25
        // pixels high, the 26th blank column in a row does.
        if (!strongest.isValid()) {
            inRun = false;
            if (right >= 0 && ++white > box.height())
                break;
            continue;
        }
        if (!inRun)
            ++marker.runs;
        inRun = true;
        // Colour resets the gap count, so the spaces between dashes do not add up to the limit.
        white = 0;
        if (right < 0)
            right = x;
        // Gaps are included: a sample that begins at x = 150 and ends at x = 200 has a length of
        // 51.
        marker.length = right - x + 1;
        // Pixels at the edge of a line are blended with the paper, so the most saturated one comes
        // closest to the real colour.
        if (strongest.hsvSaturation() > marker.color.hsvSaturation())
            marker.color = strongest;
    }
    return marker;
}

} // namespace

class TestChartReadability : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<EvaluationWindow> m_window;

    EvaluationWindow& window()
    {
        // Created on demand, which lets a test write counts and settings first. After a reset the
        // next access builds a new window that starts from the saved settings.
        if (!m_window) {
            m_window = std::make_unique<EvaluationWindow>();
            m_window->resize(1000, 700);
            m_window->show();
        }
        return *m_window;
    }
    // Looks a control up by its object name, and creates the window if there is none yet.
    template <typename T> T* named(const char* name) { return control<T>(&window(), name); }
    EvaluationChart* chart() { return named<EvaluationChart>("MSChart"); }
    QListWidget* legend() { return named<QListWidget>("lstLegende"); }
    QStringList legendTexts()
    {
        QStringList texts;
        for (int row = 0; row < legend()->count(); ++row)
            texts << legend()->item(row)->text();
        return texts;
    }
    void trigger(const char* name) { named<QAction>(name)->trigger(); }
    // The tests trigger "mnugraph" before calling this, since the last step waits for the chart to
    // become visible.
    void runPeriod(const QString& von, const QString& bis)
    {
        named<QTabWidget>("SSTab")->setCurrentIndex(0);
        named<QLineEdit>("von")->setText(von);
        named<QLineEdit>("bis")->setText(bis);
        named<QPushButton>("OK_btn_0")->click();
        // Evaluation continues after the click, so the chart must not be read until it has
        // finished; large fixtures get up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window().isEvaluating(), 30000);
        QTRY_VERIFY(chart()->isVisible());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        // The clock is pinned before a window exists, so the periods in March 2026 lie in the past
        // whatever day the tests run.
        Clock::setNow(QDateTime(QDate(2026, 4, 1), QTime(10, 0)));
    }
    void cleanup()
    {
        // The window goes first, while the directory, the message box recorder and the pinned
        // clock it worked with are still in place.
        if (m_window)
            m_window->close();
        m_window.reset();
        m_boxes.reset();
        m_dir.reset();
        Clock::reset();
    }

    void previousYearChartPairsEachInputWithItsComparison()
    {
        // The rows reach back to February 2025, so both March 2026 and the March before it have
        // counts.
        writeCountRows(dailyRows(sevenInputs, QDate(2025, 2, 20), QDate(2026, 3, 31)));
        trigger("mnugraph");
        trigger("mnu2dl");
        // Index 1 compares with the previous year, as the expected legend texts below show. It is
        // chosen before the evaluation so that the run includes it.
        named<QComboBox>("cmbVergleich")->setCurrentIndex(1);
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"));
        QStringList expected;
        // The legend lists the inputs alphabetically, each with this year's entry directly
        // followed by last year's.
        QStringList sorted = sevenInputs;
        std::sort(sorted.begin(), sorted.end());
        for (const QString& input : sorted)
            expected << input + QStringLiteral(" – 2026") << input + QStringLiteral(" – 2025");
        // Only the counts of both periods are drawn; difference and change stay in the table.
        QCOMPARE(legendTexts(), expected);
        const auto series = chart()->chart()->series();
        QCOMPARE(series.size(), 14);
        QSet<QRgb> colours;
        // Series 2 * input is this year's and 2 * input + 1 the comparison, so seven inputs make
        // 14 series.
        for (int input = 0; input < 7; ++input) {
            const auto* now = qobject_cast<QLineSeries*>(series.at(2 * input));
            const auto* before = qobject_cast<QLineSeries*>(series.at(2 * input + 1));
            QCOMPARE(now->name(), expected.at(2 * input));
            QCOMPARE(before->name(), expected.at(2 * input + 1));
            QCOMPARE(now->pen().style(), Qt::SolidLine);
            QCOMPARE(before->pen().style(), Qt::DashLine);
            // A pair shares its hue, with a tolerance of 2 for rounding in the colour conversion,
            // and the comparison differs by being lighter and dashed.
            QVERIFY(std::abs(now->pen().color().hsvHue() - before->pen().color().hsvHue()) <= 2);
            QVERIFY(before->pen().color().lightness() > now->pen().color().lightness());
            colours.insert(now->pen().color().rgb());
        }
        // The set drops equal values, so a size of 7 proves that no two inputs share a colour.
        QCOMPARE(colours.size(), 7);
        // Beside the chart and as wide as its longest name: nothing is cut short.
        const QFontMetrics metrics(legend()->font());
        // Room is needed for the icon as well as the text, so both widths are added.
        for (const QString& text : expected)
            QVERIFY2(legend()->viewport()->width() > metrics.horizontalAdvance(text) + legend()->iconSize().width(),
                     qPrintable(text));
        QVERIFY(legend()->geometry().left() >= chart()->viewport()->geometry().right());
    }

    // The window's chart printout into a PDF file, as a person sees it: each entry of the legend
    // beside a line sample in its series' colour, solid for this year, dashed and lighter for the
    // year before.
    void printedLegendDrawsTheComparisonDashed()
    {
        const QStringList inputs = sevenInputs.mid(0, 4);
        writeCountRows(dailyRows(inputs, QDate(2025, 2, 20), QDate(2026, 3, 31)));
        // Written before the window is created, so that the printout goes to a PDF file without
        // asking for a printer.
        WriteINI(settingsFile(), QStringLiteral("Optionen"), QStringLiteral("Drucker"), PrinterChoice::pdfTarget());
        trigger("mnugraph");
        trigger("mnu2dl");
        named<QComboBox>("cmbVergleich")->setCurrentIndex(1);
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("31.3.2026"));
        // This is a reference into the chart's plan, which has to stay unchanged until the loop
        // below is done.
        const auto& drawn = chart()->plan().series();
        QCOMPARE(drawn.size(), 2 * inputs.size());
        trigger("mnuprint");
        // The test does not assume a file name; it expects exactly one PDF in the directory.
        const QStringList pdfs = QDir(m_dir->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        const QString pdf = m_dir->file(pdfs.first());

        // Used both for rendering and for converting points to pixels; with two different values
        // the scan would look in the wrong place.
        constexpr int dpi = 150;
        const QVector<PdfWord> words = pdfWords(pdf);
        // Holds pages already rendered, so that pdftoppm runs once per page and not once per
        // legend entry.
        QMap<int, QImage> pages;
        // Colour of the latest entry for this year, against which the comparison that follows it
        // is measured.
        QColor own;
        for (const ChartSeriesPlan::Series& series : drawn) {
            const std::optional<PdfWord> name = legendName(words, series.legend);
            QVERIFY2(name, qPrintable(series.legend));
            if (!pages.contains(name->page)) {
                // Given without an ending, because pdftoppm adds .png itself; -singlefile keeps it
                // from adding a page number too.
                const QString png = m_dir->file(QStringLiteral("seite%1").arg(name->page));
                toolOutput(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-f"),
                            QString::number(name->page), QStringLiteral("-l"), QString::number(name->page),
                            QStringLiteral("-singlefile"), pdf, png});
                pages.insert(name->page, QImage(png + QStringLiteral(".png")));
                QVERIFY(!pages.value(name->page).isNull());
            }
            const Marker marker = markerBefore(pages.value(name->page), name->box, dpi / 72.0);
            // Collects the measured values, so that a failed check tells what was found on the
            // page.
            const QString seen = QStringLiteral("%1: %2 runs over %3 px, %4")
                                     .arg(series.legend)
                                     .arg(marker.runs)
                                     .arg(marker.length)
                                     .arg(marker.color.name());
            if (series.comparison)
                QVERIFY2(marker.runs >= 3, qPrintable(seen));
            else
                QVERIFY2(marker.runs == 1, qPrintable(seen));
            // A line sample about three word heights long, not a square swatch.
            QVERIFY2(marker.length > 2 * name->box.height() * dpi / 72.0, qPrintable(seen));
            // The tolerance of 8 is wider than on screen because the colour is read back from a
            // rendered page.
            QVERIFY2(std::abs(marker.color.hsvHue() - series.color.hsvHue()) <= 8, qPrintable(seen));
            // The comparison follows its input's entry and is drawn lighter.
            if (series.comparison)
                QVERIFY2(marker.color.lightness() > own.lightness(), qPrintable(seen));
            else
                own = marker.color;
        }
    }

    // Over ten days the input at index i sums to 100 * (i + 1) + 55, that is from 155 to 755. The
    // two smallest, 155 and 255, become "Rest" with 410, which comes last in the legend although
    // it exceeds the 355 of "Nordeingang Ein".
    void largestInputsAndRestAreChosenInTheMenuAndKept()
    {
        writeCountRows(dailyRows(sevenInputs, QDate(2026, 3, 1), QDate(2026, 3, 10)));
        trigger("mnugraph");
        trigger("mnu2db");
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("10.3.2026"));
        // Taken before the grouping, to show further down that "Rest" loses no counts.
        const qint64 total = sumOf(chart()->matrix());
        QCOMPARE(chart()->matrix().columnCount(), 7);
        trigger("mnuReihen5");
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Chart"), QStringLiteral("Reihen"), QString()),
                 QStringLiteral("5"));
        // The five largest in the order of the list; both "Haupteingang" make "Rest".
        QCOMPARE(legendTexts(), (QStringList{"Lieferhof", "Nordeingang Aus", "Nordeingang Ein", "Parkhaus Aus",
                                             "Parkhaus Ein", "Rest"}));
        // matrix() holds the evaluated data with its seven columns, while plan().matrix() is what
        // gets drawn: five inputs and "Rest".
        QCOMPARE(chart()->plan().matrix().columnCount(), 6);
        QCOMPARE(sumOf(chart()->plan().matrix()), total);
        QVERIFY2(chart()->note().contains(QStringLiteral("„Rest“")), qPrintable(chart()->note()));

        m_window->close();
        // Dropping the window makes the next named() call build a new one, so the checked menu
        // entry must come from the INI file.
        m_window.reset();
        QVERIFY(named<QAction>("mnuReihen5")->isChecked());
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("10.3.2026"));
        QCOMPARE(chart()->plan().matrix().columnCount(), 6);
        trigger("mnuReihen0");
        QCOMPARE(legendTexts().size(), 7);
    }

    void pieOfFortyInputsNamesEveryOne()
    {
        QStringList inputs;
        // The number is padded to two digits, so the order of creation is also the alphabetical
        // one. Without the zeros "10" would sort before "2" and the legend comparison would fail.
        for (int input = 1; input <= 40; ++input)
            inputs << QStringLiteral("Kasse %1 Eingang Nord").arg(input, 2, 10, QLatin1Char('0'));
        writeCountRows(dailyRows(inputs, QDate(2026, 3, 1), QDate(2026, 3, 5)));
        trigger("mnugraph");
        trigger("mnu2dp");
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("5.3.2026"));
        QVERIFY(legend()->isVisible());
        QCOMPARE(legendTexts(), inputs);
        const auto* pie = qobject_cast<QPieSeries*>(chart()->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 40);
        // The list scrolls to every name.
        for (int row = 0; row < legend()->count(); ++row) {
            // Scrolling comes first, since a list of forty names need not fit into the view at
            // once.
            legend()->scrollToItem(legend()->item(row));
            QVERIFY(legend()->viewport()->rect().intersects(legend()->visualItemRect(legend()->item(row))));
        }
    }

    void areasAreNotStackedIn2DNorIn3DAndSaySo()
    {
        writeCountRows(dailyRows(sevenInputs, QDate(2026, 3, 1), QDate(2026, 3, 10)));
        trigger("mnugraph");
        runPeriod(QStringLiteral("1.3.2026"), QStringLiteral("10.3.2026"));
        QStringList notes;
        QList<double> tops;
        // Both types draw the same evaluation without another run, so their notes and axis ends
        // can be compared directly.
        for (const char* type : {"mnu2df", "mnu3df"}) {
            trigger(type);
            notes << chart()->note();
            tops << qobject_cast<QValueAxis*>(chart()->chart()->axes(Qt::Vertical).value(0))->max();
        }
        QCOMPARE(notes.at(0), notes.at(1));
        QVERIFY2(notes.at(0).contains(QStringLiteral("nicht gestapelt")), qPrintable(notes.at(0)));
        // The largest single count is 80; a stack of all seven would reach far above 300.
        QCOMPARE(tops.at(0), tops.at(1));
        // The axis may end a little above the largest count, so a range is checked. On the tenth
        // the seven inputs together would reach 280 + 70 = 350.
        QVERIFY2(tops.at(0) >= 80 && tops.at(0) < 120, qPrintable(QString::number(tops.at(0))));
        // Switching to lines must clear the note, which belongs to the area types.
        trigger("mnu2dl");
        QVERIFY(chart()->note().isEmpty());
    }

    // From 1 January to 30 November 2025 there are 334 days. Four inputs as 2D bars make 1336, the
    // combined type counts two bars a day, which is 668, and the 3D type one a day. January alone
    // gives 31 * 4 = 124 bars, which are still drawn as bars, so its row expects no note.
    void aYearOfDaysAsBarsIsDrawnAsLines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("bars");
        QTest::newRow("2D, 334 days") << "mnu2db"
                                      << "30.11.2025"
                                      << "1336 Balken";
        QTest::newRow("3D, 334 days") << "mnu3db"
                                      << "30.11.2025"
                                      << "334 Balken";
        QTest::newRow("2D Komb, 334 days") << "mnu2dk"
                                           << "30.11.2025"
                                           << "668 Balken";
        QTest::newRow("2D, a month") << "mnu2db"
                                     << "31.1.2025"
                                     << "";
    }
    void aYearOfDaysAsBarsIsDrawnAsLines()
    {
        QFETCH(QString, type);
        QFETCH(QString, to);
        QFETCH(QString, bars);
        writeCountRows(dailyRows(sevenInputs.mid(0, 4), QDate(2025, 1, 1), QDate(2025, 11, 30)));
        trigger("mnugraph");
        // The temporary byte array lives until the call returns, which keeps the pointer valid
        // while trigger() uses it.
        trigger(type.toLatin1().constData());
        runPeriod(QStringLiteral("1.1.2025"), to);
        // An empty text in the table stands for bars that stay bars, where the chart has nothing
        // to explain.
        if (bars.isEmpty())
            QCOMPARE(chart()->note(), QString());
        else
            QCOMPARE(chart()->note(),
                     QStringLiteral("Als Linien gezeigt: ") + bars + QStringLiteral(" wären zu schmal"));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestChartReadability)
#include "tst_ChartReadability.moc"
