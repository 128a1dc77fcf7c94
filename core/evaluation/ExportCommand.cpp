/*
 * Writes an evaluation or a short report to a file from the command line, without a window. Some
 * functions look at the raw arguments and need no parser; parse() then turns the arguments into
 * Options or an error text. run() takes these Options, checks the target, opens the source,
 * evaluates, closes the connection and only then writes. Errors travel as texts, and an empty text
 * means success. PDF output is handed in as functions, so this code knows only the CSV and XLSX
 * writers. A receipt file is only recorded by parse(); run() does not look at it.
 */
#include "core/evaluation/ExportCommand.h"

#include "core/central/CentralConnection.h"
#include "core/evaluation/CentralEvaluationConnection.h"
#include "core/evaluation/CorrectedEvaluation.h"
#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/GroupedEvaluation.h"
#include "core/evaluation/XlsxWriter.h"
#include "core/settings/EvaluationSettings.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/WriteFailure.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>

namespace {

// Qt finds a connection by its name, so openSource() and closeSource() have to use the same one.
// It serves one source at a time.
const QString connectionName = QStringLiteral("statistik_export");

enum class Format { Csv, Xlsx, Pdf };

std::optional<Format> formatOf(const QString& file)
{
    // Only the last ending counts, in upper or lower case: "mai.2024.XLSX" is a workbook,
    // "mai.csv.bak" is nothing known.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    return std::nullopt;
}

// What follows the option (empty when nothing does); none without it.
std::optional<QString> optionArgument(int argc, const char* const* argv, const QByteArray& option)
{
    // The equals sign is part of the prefix, so that a longer option starting with the same
    // letters does not match.
    const QByteArray withValue = option + '=';
    for (int i = 1; i < argc; ++i) {
        // Both spellings are read, "--export a.pdf" here and "--export=a.pdf" below, and the first
        // occurrence wins. As the last argument the option gives an empty text, which callers can
        // tell from the option being absent.
        if (option == argv[i])
            return QString::fromLocal8Bit(i + 1 < argc ? argv[i + 1] : "");
        if (std::strncmp(argv[i], withValue.constData(), size_t(withValue.size())) == 0)
            return QString::fromLocal8Bit(argv[i] + withValue.size());
    }
    return std::nullopt;
}

// The result of evaluate(): the sheet counts only while error is empty.
struct Evaluated {
    ExportSheet sheet;
    QString error;
};

// The database of the evaluation: the program directory's file or the central server.
struct Opened {
    QSqlDatabase db;
    QString error;
};

// Opens the source under the shared connection name. The caller must look at error before using
// db, and closeSource() is due after a failed opening too, as run() does it.
Opened openSource(const EvaluationSource& source)
{
    if (source.isCentral()) {
        const CentralEvaluationConnection central = CentralEvaluationConnection::open(connectionName);
        return Opened{central.db, central.error};
    }
    // Read-only, because an export only reads the file.
    const OpenedDatabase opened = openDatabase(databaseFile(), connectionName, OpenMode::ReadOnly);
    return Opened{opened.db, opened.error};
}

// Must get the same source as openSource(), since the two kinds of connection are closed by
// different functions. run() calls it only after summarize() or evaluate() has returned: their
// local copy of the QSqlDatabase is gone by then, and Qt wants no copy or query in use when a
// connection is removed.
void closeSource(const EvaluationSource& source)
{
    if (source.isCentral())
        closeCentralConnection(connectionName);
    else
        closeDatabase(connectionName);
}

// The counterpart of Evaluated for the short report; summary stays at its defaults when error is
// set.
struct Summarized {
    PeriodSummary summary;
    QString error;
};

Summarized summarize(const ExportCommand::Options& options)
{
    Summarized summarized;
    const Opened opened = openSource(options.source);
    if (!opened.error.isEmpty()) {
        summarized.error = opened.error;
        return summarized;
    }
    // The correction is a flag of the options, not of the source: parse() leaves options.source
    // the plain local one and admits the flag only there. That is why the corrected branch gets no
    // source.
    const SummaryResult result =
        options.corrected ? CorrectedEvaluation::summary(opened.db, options.request.from, options.request.to)
                          : summarizePeriod(opened.db, options.source, options.request.from, options.request.to);
    if (result.failure)
        summarized.error = QStringLiteral("Der Bericht ist fehlgeschlagen: ") + result.failure->description;
    else
        summarized.summary = result.summary;
    return summarized;
}

Evaluated evaluate(const ExportCommand::Options& options)
{
    Evaluated evaluated;
    const Opened opened = openSource(options.source);
    if (!opened.error.isEmpty()) {
        evaluated.error = opened.error;
        return evaluated;
    }
    // A copy, as the options are const and three fields are still open: completeness, hours and
    // the adjusted balance have no option on the command line and come from the settings at each
    // run.
    EvaluationRequest request = options.request;
    request.completeness = EvaluationSettings::completenessRule();
    request.hours = EvaluationSettings::hourRestriction();
    request.balanceAdjusted = EvaluationSettings::balanceAdjusted();
    const BalanceDirections directions = BalanceDirections::forSource(options.source);
    // As in summarize(), the corrected branch works without the source; both branches get the
    // directions of the same source, so a balance adds and subtracts the same inputs.
    const GroupedResult result = options.corrected
                                     ? CorrectedEvaluation::grouped(opened.db, directions, request)
                                     : GroupedEvaluation(opened.db, options.source, directions).run(request);
    // The sheet is built only from a successful result; a failure leaves it empty and fills the
    // error instead.
    if (result.failure)
        evaluated.error = QStringLiteral("Die Auswertung ist fehlgeschlagen: ") + result.failure->description;
    else
        evaluated.sheet = result.table.sheet();
    return evaluated;
}

// --quelle lokal|zentrale and --filiale NAME|alle|nebeneinander.
std::optional<EvaluationSource> sourceOf(const QString& quelle, const QString& filiale)
{
    // "lokal" needs no stores, and for an unknown origin fromWords() gives nothing, so empty words
    // are enough here.
    if (quelle.compare(QLatin1String("zentrale"), Qt::CaseInsensitive) != 0)
        return EvaluationSource::fromWords(quelle, QString(), QString());
    // Whatever is not one of the two fixed words is taken as a store's name: "Nord" becomes the
    // words "eine" and "Nord", while "ALLE" goes on as the choice of stores. A store that is
    // itself called "alle" can therefore not be picked by name.
    const bool named = filiale.compare(QLatin1String("alle"), Qt::CaseInsensitive) != 0 &&
                       filiale.compare(QLatin1String("nebeneinander"), Qt::CaseInsensitive) != 0;
    return EvaluationSource::fromWords(quelle, named ? QStringLiteral("eine") : filiale, filiale);
}

// informationRequested() reads this text as UTF-8, so the umlauts depend on the compiler storing
// the literals that way. An option added in parse() needs its line here, as nothing derives one
// from the other.
const char* const usage =
    "Aufruf: statistik [--export DATEI --von TT.MM.JJJJ --bis TT.MM.JJJJ [Optionen]]\n"
    "       statistik [--bericht DATEI.pdf --von TT.MM.JJJJ --bis TT.MM.JJJJ [--korrigiert] [--quelle] [--filiale]]\n"
    "       statistik [--kassendaten DATEI.csv]\n"
    "\n"
    "Ohne Optionen öffnet statistik das Auswertungsfenster. Mit --export schreibt es eine\n"
    "Auswertung ohne Fenster in DATEI (.csv, .xlsx oder .pdf), mit --bericht den Kurzbericht des\n"
    "Zeitraums auf einer Seite (Besucher und Vorjahr, Spitzenstunde, Wochentage, Türen, Etagen), mit\n"
    "--kassendaten die Bons der Kassen je Stunde aus einer CSV-Datei (Kopfzeile Datum;Stunde;Bons\n"
    "[;Umsatz]; die Tage der Datei werden ersetzt), und endet: 0 bei Erfolg, 1 bei einem Fehler, 2 bei\n"
    "falschem Aufruf; ein Fehler steht in einer Zeile auf der Standardfehlerausgabe, fehlerhafte\n"
    "Zeilen der Kassendaten je mit ihrer Zeilennummer.\n"
    "\n"
    "  --export DATEI        die Datei der Auswertung; die Endung wählt das Format\n"
    "  --bericht DATEI       der Kurzbericht als PDF-Datei\n"
    "  --von DATUM           erster Tag (TT.MM.JJJJ)\n"
    "  --bis DATUM           letzter Tag (TT.MM.JJJJ)\n"
    "  --art ART             tage (Vorgabe), stunden, wochen, monate oder wochentage\n"
    "  --vergleich VERGLEICH vorjahr (gleiche Wochentage) oder vorperiode (gleiche Länge)\n"
    "  --je-terminal         eine Spalte je Terminal und Eingang statt je Eingangsname\n"
    "  --bilanz              dazu eine Spalte Bilanz (Eingänge minus Ausgänge)\n"
    "  --kaufquote           dazu Besucher, Bons und Kaufquote (Bons je Besucher in %), mit Umsatz\n"
    "                        auch Durchschnittsbon und Umsatz pro Besucher\n"
    "  --korrigiert          neben jeder Spalte dieselbe korrigiert mit den Faktoren der\n"
    "                        Zählprüfungen (im Bericht die korrigierten Zahlen); nur lokal\n"
    "  --kassendaten DATEI   Bons je Stunde aus der CSV-Datei einer Kasse importieren\n"
    "  --quelle QUELLE       lokal (tallero.mdb, Vorgabe) oder zentrale (der Server aus [Zentrale])\n"
    "  --filiale FILIALE     mit --quelle zentrale: eine Filiale, alle (Summe) oder nebeneinander\n"
    "  --help                diese Hilfe\n"
    "  --version             die Version\n";

bool hasArgument(int argc, const char* const* argv, const char* wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

// QCommandLineParser says what is wrong in English; the names it gives are enough to say it again.
QString parserError(const QCommandLineParser& parser)
{
    // Asked before the error text, because the parser lists unknown options by name and no text
    // has to be taken apart; the first one is enough for the message.
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("Unbekannte Option: --") + parser.unknownOptionNames().first();
    // Qt puts the option between single quotes: from "Missing value after '--von'." the pattern
    // takes --von, and the message becomes "Nach --von fehlt ein Wert." Without quotes the general
    // message below is used.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QRegularExpressionMatch name = quoted.match(parser.errorText());
    if (name.hasMatch())
        return QStringLiteral("Nach %1 fehlt ein Wert.").arg(name.captured(1));
    return QStringLiteral("Falscher Aufruf (statistik --help zeigt die Optionen).");
}

// A target that cannot be written whatever the evaluation gives; empty when none speaks against it.
QString targetProblem(const QString& path)
{
    // A relative path is resolved against the working directory. The target is refused when its
    // directory does not exist or when it is a directory itself. Passing this test does not
    // promise that writing works; the writers report their own failures.
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isDir() || file.isDir())
        return fileWriteFailure(path);
    return QString();
}

// Only the error is filled and the options stay at their defaults, so callers have to check the
// error before using them.
ExportCommand::Parsed failed(const QString& error)
{
    ExportCommand::Parsed parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

namespace ExportCommand {

bool requested(int argc, const char* const* argv)
{
    // Starts at 1 because the first entry is the program itself. A lone "-h" does not count here;
    // informationRequested() answers to it.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0)
            return true;
    }
    return false;
}

QString informationRequested(int argc, const char* const* argv)
{
    // Help comes first, so a call with both --help and --version prints the help. An empty result
    // means that neither was asked for.
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h"))
        return QString::fromUtf8(usage);
    if (hasArgument(argc, argv, "--version"))
        return QStringLiteral("statistik %1.%2\n").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR);
    return QString();
}

bool writesPdf(int argc, const char* const* argv)
{
    // Enough without a look at the ending, since parse() refuses a report that does not end in
    // .pdf.
    if (optionArgument(argc, argv, "--bericht"))
        return true;
    // An --export without a value gives an empty name, which has no format, so the answer is no
    // and the complaint is left to parse().
    const auto file = optionArgument(argc, argv, "--export");
    return file && formatOf(*file) == Format::Pdf;
}

Parsed parse(const QStringList& arguments)
{
    // The checks below run from the syntax to the meaning, and the first problem found is the one
    // returned. The parser skips the first entry of the arguments, so the list must still begin
    // with the program's name.
    QCommandLineParser parser;
    const QCommandLineOption file(QStringLiteral("export"), QString(), QStringLiteral("DATEI"));
    const QCommandLineOption report(QStringLiteral("bericht"), QString(), QStringLiteral("DATEI"));
    const QCommandLineOption von(QStringLiteral("von"), QString(), QStringLiteral("DATUM"));
    const QCommandLineOption bis(QStringLiteral("bis"), QString(), QStringLiteral("DATUM"));
    // With a default, value() gives "tage" even when the option was not typed, while isSet() stays
    // false. The checks for options that do not belong together therefore ask isSet().
    const QCommandLineOption art(QStringLiteral("art"), QString(), QStringLiteral("ART"), QStringLiteral("tage"));
    const QCommandLineOption vergleich(QStringLiteral("vergleich"), QString(), QStringLiteral("VERGLEICH"));
    const QCommandLineOption quelle(QStringLiteral("quelle"), QString(), QStringLiteral("QUELLE"),
                                    QStringLiteral("lokal"));
    const QCommandLineOption filiale(QStringLiteral("filiale"), QString(), QStringLiteral("FILIALE"),
                                     QStringLiteral("alle"));
    const QCommandLineOption perTerminal(QStringLiteral("je-terminal"));
    const QCommandLineOption bilanz(QStringLiteral("bilanz"));
    const QCommandLineOption kaufquote(QStringLiteral("kaufquote"));
    const QCommandLineOption kassendaten(QStringLiteral("kassendaten"), QString(), QStringLiteral("DATEI"));
    const QCommandLineOption korrigiert(QStringLiteral("korrigiert"));
    parser.addOptions({file, report, von, bis, art, vergleich, quelle, filiale, perTerminal, bilanz, kaufquote,
                       kassendaten, korrigiert});
    // parse() only reports an error, where process() would print its own text and end the program.
    if (!parser.parse(arguments))
        return failed(parserError(parser));
    if (!parser.positionalArguments().isEmpty())
        return failed(QStringLiteral("Unbekanntes Argument: ") + parser.positionalArguments().first());
    Options options;
    if (parser.isSet(kassendaten)) {
        // optionNames() lists each option as often as it was given, so a repeated --kassendaten is
        // refused here as well.
        if (parser.optionNames().size() > 1)
            return failed(QStringLiteral("--kassendaten steht allein, nur mit dem Namen der Datei."));
        options.receiptFile = parser.value(kassendaten);
        if (options.receiptFile.isEmpty())
            return failed(QStringLiteral("--kassendaten braucht einen Dateinamen."));
        // Returned at once: an import has no period, so the dates demanded below do not apply to
        // it.
        Parsed parsed;
        parsed.options = options;
        return parsed;
    }
    options.summary = parser.isSet(report);
    if (options.summary) {
        if (parser.isSet(file))
            return failed(QStringLiteral("--export und --bericht schließen einander aus."));
        // Asks isSet() and not the values, because --art has a default and would otherwise seem to
        // be given in every call.
        for (const QCommandLineOption* evaluationOnly : {&art, &vergleich, &perTerminal, &bilanz, &kaufquote}) {
            if (parser.isSet(*evaluationOnly))
                return failed(
                    QStringLiteral("--bericht kennt nur --von, --bis, --korrigiert, --quelle und --filiale."));
        }
        options.file = parser.value(report);
        if (options.file.isEmpty())
            return failed(QStringLiteral("--bericht braucht einen Dateinamen."));
        if (formatOf(options.file) != Format::Pdf)
            return failed(QStringLiteral("Der Bericht muss auf .pdf enden: ") + options.file);
    } else {
        // Empty also when --export is missing altogether, so a call with nothing but --von and
        // --bis ends here too.
        options.file = parser.value(file);
        if (options.file.isEmpty())
            return failed(QStringLiteral("--export braucht einen Dateinamen."));
        if (!formatOf(options.file))
            return failed(QStringLiteral("Die Datei muss auf .csv, .xlsx oder .pdf enden: ") + options.file);
    }
    const auto from = parseUserDate(parser.value(von));
    const auto to = parseUserDate(parser.value(bis));
    if (!from || !to)
        return failed(QStringLiteral("--von und --bis brauchen ein Datum TT.MM.JJJJ."));
    // Equal dates pass: they ask for a single day.
    if (*from > *to)
        return failed(QStringLiteral("--von liegt nach --bis."));
    options.request.from = *from;
    options.request.to = *to;
    // A report passes here with the default "tage", since a typed --art was refused above;
    // summarize() does not read the grouping.
    const auto grouping = groupingFromWord(parser.value(art));
    if (!grouping)
        return failed(QStringLiteral("--art kennt tage, stunden, wochen, monate und wochentage, nicht ") +
                      parser.value(art) + QLatin1Char('.'));
    options.request.grouping = *grouping;
    options.request.perTerminal = parser.isSet(perTerminal);
    options.request.balance = parser.isSet(bilanz);
    options.request.conversion = parser.isSet(kaufquote);
    // There is no default here: without the option the comparison stays as a new EvaluationRequest
    // has it.
    if (parser.isSet(vergleich)) {
        const auto comparison = comparisonFromWord(parser.value(vergleich));
        if (!comparison)
            return failed(QStringLiteral("--vergleich kennt vorjahr und vorperiode, nicht ") + parser.value(vergleich) +
                          QLatin1Char('.'));
        options.request.comparison = *comparison;
    }
    const auto source = sourceOf(parser.value(quelle), parser.value(filiale));
    if (!source)
        return failed(QStringLiteral("--quelle kennt lokal und zentrale, nicht ") + parser.value(quelle) +
                      QLatin1Char('.'));
    // isSet() is essential, as the default "alle" would otherwise make every local call fail.
    if (!source->isCentral() && parser.isSet(filiale))
        return failed(QStringLiteral("--filiale gilt nur mit --quelle zentrale."));
    options.source = *source;
    options.corrected = parser.isSet(korrigiert);
    // The correction factors are read from a table of the local file, so there are none to apply
    // to the server's rows.
    if (options.corrected && source->isCentral())
        return failed(QStringLiteral("--korrigiert gilt nur mit --quelle lokal."));
    Parsed parsed;
    parsed.options = options;
    return parsed;
}

QString run(const Options& options, const PdfWriter& writePdf, const SummaryWriter& writeSummary)
{
    // Before the evaluation, which may take long, and before the library's own texts could speak.
    if (const QString problem = targetProblem(options.file); !problem.isEmpty())
        return problem;
    if (options.summary) {
        // The figures are held in memory once this returns, so the connection can be closed before
        // the PDF is written, and it is closed after a failure too.
        const Summarized summarized = summarize(options);
        closeSource(options.source);
        return summarized.error.isEmpty() ? writeSummary(summarized.summary, options.file) : summarized.error;
    }
    const Evaluated evaluated = evaluate(options);
    // Before the error is looked at, so that both outcomes release the connection.
    closeSource(options.source);
    if (!evaluated.error.isEmpty())
        return evaluated.error;
    const ExportSheet& sheet = evaluated.sheet;
    // Dereferenced without a test because parse() has already refused a name without a known
    // ending; Options put together elsewhere must keep to that. Pdf leaves the switch for the
    // writer handed in.
    switch (*formatOf(options.file)) {
    case Format::Csv:
        return CsvWriter::write(sheet, options.file);
    case Format::Xlsx:
        return XlsxWriter::write(sheet, options.file);
    case Format::Pdf:
        break;
    }
    return writePdf(sheet, options.file);
}

} // namespace ExportCommand
