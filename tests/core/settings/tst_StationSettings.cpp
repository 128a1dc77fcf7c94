/*
 * Checks how StationSettings reads einstellung.ini, what it falls back to, and how changes return
 * to the file. A test writes a small file into a temporary program directory, loads it and
 * compares the values and, where it matters, the lines in error.log. Changes are handed to setters
 * and reach the file with save(), which announces the touched parts through the changed signal; a
 * second object loaded from the file then shows what the next start would see. settingsFile()
 * takes no directory, so a TempProgramDir must exist before it is called.
 */
#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

class TestStationSettings : public QObject {
    Q_OBJECT

private:
    // The directory lives only until the return, while the loaded values stay in the object. This
    // suits tests that only read values; those that save, load again or look at error.log keep a
    // directory of their own.
    static std::unique_ptr<StationSettings> load(const QByteArray& ini)
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), ini);
        return std::make_unique<StationSettings>(settingsFile());
    }

private Q_SLOTS:
    void emptyFileGivesDefaults()
    {
        const auto settings = load("");
        QCOMPARE(settings->terminalCount(), 1);
        const TerminalSettings& terminal = settings->terminal(0);
        QCOMPARE(terminal.address, QStringLiteral("127.0.0.1"));
        // With neither name nor address in the file, the name takes the address, which has itself
        // fallen back to 127.0.0.1.
        QCOMPARE(terminal.name, QStringLiteral("127.0.0.1"));
        QCOMPARE(terminal.inputNames, (std::array<QString, 4>{QStringLiteral("IN1"), QStringLiteral("OUT1"),
                                                              QStringLiteral("IN2"), QStringLiteral("OUT2")}));
        QCOMPARE(terminal.units, qint16(1));
        QVERIFY(!terminal.independentInputs);
        QVERIFY(settings->countsInputStates());
        QVERIFY(settings->sabotageEnabled());
        QCOMPARE(settings->sabotageSeconds(), 20);
        QCOMPARE(settings->countingPeriod().begin, QStringLiteral("00:00"));
        QCOMPARE(settings->countingPeriod().end, QStringLiteral("23:59"));
        QCOMPARE(settings->countingPeriod().spansMidnight, QStringLiteral("0"));
        QVERIFY(!settings->floors().enabled);
        QCOMPARE(settings->floors().count, qint16(0));
        QCOMPARE(settings->connectionCheckMinutes(), 30);
        QCOMPARE(settings->synchronizeHour(), 0);
        QCOMPARE(settings->synchronizeMinute(), 0);
        QCOMPARE(settings->largestOfflineHourCount(), 20000);
        QVERIFY(!settings->pairingHoldsWhileCovered());
        QVERIFY(!settings->pairingOrdersByClearing());
        QCOMPARE(settings->countingMethod(), PassageDetector::Method::Edges);
    }

    void pairingRefinementsAreReadAndWritten()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nPaarungHalten=1\r\n");
        StationSettings settings(settingsFile());
        QVERIFY(settings.pairingHoldsWhileCovered());
        QVERIFY(!settings.pairingOrdersByClearing());
        // The spy is attached after loading, so it records only what the save announces.
        QSignalSpy changed(&settings, &StationSettings::changed);
        settings.setPairingRefinements(false, true);
        QVERIFY(settings.save());
        // Both refinements were changed, yet they belong to one part, so the signal names
        // Terminals and nothing else.
        QCOMPARE(changed.first().first().value<StationSettings::Parts>(),
                 StationSettings::Parts(StationSettings::Terminals));
        const QString file = settingsFile();
        // The empty fallback would come back for a missing key, so reading "0" proves that the
        // switched-off value was written out and not just dropped.
        QCOMPARE(ReadINI(file, QStringLiteral("Verbindung"), QStringLiteral("PaarungHalten"), QString()),
                 QStringLiteral("0"));
        QCOMPARE(ReadINI(file, QStringLiteral("Verbindung"), QStringLiteral("PaarungNachFreigabe"), QString()),
                 QStringLiteral("1"));
        const StationSettings reloaded(file);
        QVERIFY(!reloaded.pairingHoldsWhileCovered());
        QVERIFY(reloaded.pairingOrdersByClearing());
    }

    void countingMethodIsReadAndWritten_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<PassageDetector::Method>("method");
        QTest::addColumn<bool>("logged");
        QTest::newRow("Flanken") << QByteArray("Zaehlverfahren=Flanken") << PassageDetector::Method::Edges << false;
        QTest::newRow("Folge") << QByteArray("Zaehlverfahren=Folge") << PassageDetector::Method::Sequence << false;
        QTest::newRow("any case, blanks")
            << QByteArray("Zaehlverfahren= folge ") << PassageDetector::Method::Sequence << false;
        // An unknown word does not stop the loading: the method stays Edges and one line in
        // error.log names the word.
        QTest::newRow("unknown word") << QByteArray("Zaehlverfahren=Raten") << PassageDetector::Method::Edges << true;
    }

    void countingMethodIsReadAndWritten()
    {
        QFETCH(QByteArray, line);
        QFETCH(PassageDetector::Method, method);
        QFETCH(bool, logged);
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\n" + line + "\r\n");
        StationSettings settings(settingsFile());
        QCOMPARE(settings.countingMethod(), method);
        // The log is read before anything is set, so its lines can only come from loading.
        const QStringList lines = textLines(dir.read(QStringLiteral("error.log")));
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(lines.at(0).endsWith(QStringLiteral("K: Einstellung [Verbindung] Zaehlverfahren=Raten ist kein "
                                                         "Zählverfahren (Flanken, Folge); es gilt weiter Flanken.")),
                     qPrintable(lines.at(0)));
        // In the row with " folge " the method already is Sequence, yet the file must hold "Folge"
        // afterwards. A save that skipped the key because the method is equal would leave the old
        // spelling.
        settings.setCountingMethod(PassageDetector::Method::Sequence);
        QVERIFY(settings.save());
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Zaehlverfahren"), QString()),
                 QStringLiteral("Folge"));
        QCOMPARE(StationSettings(settingsFile()).countingMethod(), PassageDetector::Method::Sequence);
        // Going back to the default is written out as well; the key does not vanish from the file.
        settings.setCountingMethod(PassageDetector::Method::Edges);
        QVERIFY(settings.save());
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Zaehlverfahren"), QString()),
                 QStringLiteral("Flanken"));
    }

    void flagsAndBooleansConvertDifferently()
    {
        // A flag such as KUnabhaengig5 is set by "no" and cleared by "0", while for the boolean
        // isOn "no" does not convert. Six terminals are configured so that the entries 4 and 5 are
        // read.
        const auto settings = load("[Verbindung]\r\nAnzahl=6\r\nKUnabhaengig5=no\r\nKUnabhaengig4=0\r\n"
                                   "[Sabotage]\r\nisOn=no\r\nanzSekunden=abc\r\n");
        QVERIFY(settings->terminal(5).independentInputs);
        QVERIFY(!settings->terminal(4).independentInputs);
        // On a first load there is no earlier value to keep, so text that does not convert leaves
        // false and 0. The defaults true and 20 apply to missing keys only.
        QVERIFY(!settings->sabotageEnabled());
        QCOMPARE(settings->sabotageSeconds(), 0);
    }

    void booleanTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: does not convert
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false lower") << "false" << 0;
        QTest::newRow("zero") << "0" << 0;
        // A number counts as true when it is not zero, so "-1" is true as well.
        QTest::newRow("minus one") << "-1" << 1;
        QTest::newRow("no") << "no" << -1;
    }
    void booleanTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto value = booleanValue(text);
        // The first test asks whether the text converted at all, not whether it is true: "false"
        // gives 0, and only text without a boolean meaning gives -1.
        QCOMPARE(value ? int(*value) : -1, expected);
    }

    void failedConversionKeepsThePreviousValue()
    {
        TempProgramDir dir;
        // False and 7 differ from the defaults true and 20, so the checks below can tell a kept
        // value from a default.
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nisOn=False\r\nanzSekunden=7\r\n");
        StationSettings settings(settingsFile());
        QCOMPARE(settings.sabotageSeconds(), 7);
        // 99999 consists of digits but is too large for a settings number, so it is refused just
        // like the word beside it.
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nisOn=vielleicht\r\nanzSekunden=99999\r\n");
        settings.load();
        QVERIFY(!settings.sabotageEnabled());
        QCOMPARE(settings.sabotageSeconds(), 7);
    }

    void numberThatDoesNotConvertIsReportedOnce()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nanzSekunden=20\r\n");
        StationSettings settings(settingsFile());
        // Correct settings leave no log file, so each line found later belongs to one of the bad
        // values below.
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("error.log"))));
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nanzSekunden=abc\r\n[Verbindung]\r\n"
                                                     "AnzahlEinheiten0=zwei\r\n[Synchronisation]\r\nMinute=7\r\n");
        // Loading twice with two bad values would give four lines if each load reported them; two
        // are expected.
        settings.load();
        settings.load();
        QCOMPARE(settings.sabotageSeconds(), 20);
        // The good value is taken over although others failed in the same load.
        QCOMPARE(settings.synchronizeMinute(), 7);
        const QStringList lines = textLines(dir.read(QStringLiteral("error.log")));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(
                     QStringLiteral("K: Einstellung [Sabotage] anzSekunden=abc ist keine Zahl; es gilt weiter 20.")),
                 qPrintable(lines.at(0)));
        // The 1 comes from the first load, where the key was missing and the default applied; the
        // message names the value that stays in force, not the one in the file.
        QVERIFY2(lines.at(1).endsWith(QStringLiteral(
                     "K: Einstellung [Verbindung] AnzahlEinheiten0=zwei ist keine Zahl; es gilt weiter 1.")),
                 qPrintable(lines.at(1)));
    }

    void largestOfflineHourCountIsBounded_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("own") << QByteArray("500") << 500;
        // Zero is raised to 1, the smallest value accepted.
        QTest::newRow("none") << QByteArray("0") << 1;
        // 5000000 does not fit a settings number and ends at 20000, the value a missing key gives
        // too.
        QTest::newRow("beyond a settings number") << QByteArray("5000000") << 20000;
    }
    void largestOfflineHourCountIsBounded()
    {
        QFETCH(QByteArray, stored);
        const auto settings = load("[Synchronisation]\r\nHoechstzahlProStunde=" + stored + "\r\n");
        // QTEST fetches the column "loaded" itself and compares with it, so there is no QFETCH for
        // it.
        QTEST(settings->largestOfflineHourCount(), "loaded");
    }

    void terminalCountIsBounded_data()
    {
        QTest::addColumn<QByteArray>("anzahl");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("asked");
        QTest::newRow("none") << QByteArray("0") << 0 << 0;
        // At most 51 terminals are loaded, with the indexes 0 to 50. The number asked for stays
        // available as 60, so a caller can notice that some were left out.
        QTest::newRow("sixty") << QByteArray("60") << 51 << 60;
        QTest::newRow("negative") << QByteArray("-3") << 0 << -3;
    }
    void terminalCountIsBounded()
    {
        QFETCH(QByteArray, anzahl);
        QFETCH(int, loaded);
        QFETCH(int, asked);
        const auto settings = load("[Verbindung]\r\nAnzahl=" + anzahl + "\r\nAdresse50=1.1.1.50\r\n");
        QCOMPARE(settings->terminalCount(), loaded);
        QCOMPARE(settings->configuredTerminalCount(), asked);
        // An index beyond the loaded count may still be asked for and gives an empty address,
        // neither the one in the file nor the default. With 60 asked for, 51 are loaded and index
        // 50 is the last with its entry.
        QCOMPARE(settings->terminal(50).address, loaded == 51 ? QStringLiteral("1.1.1.50") : QString());
        QCOMPARE(settings->terminal(0).address, loaded > 0 ? QStringLiteral("127.0.0.1") : QString());
    }

    void floorKeysFollowTerminalsAndFloors()
    {
        // The file holds a key for each pair from 00 to 33, more than three terminals and two
        // floors allow, so reading too far would show up as text in the wrong place.
        QByteArray ini = "[Verbindung]\r\nAnzahl=3\r\n[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\n";
        for (int f = 0; f <= 3; ++f) {
            for (int s = 0; s <= 3; ++s)
                ini += "etagenZaehler" + QByteArray::number(f) + QByteArray::number(s) + "=f" + QByteArray::number(f) +
                       "s" + QByteArray::number(s) + "\r\n";
        }
        const auto settings = load(ini);
        QVERIFY(settings->floors().enabled);
        for (int f = 0; f <= 3; ++f) {
            for (int s = 0; s <= 3; ++s) {
                // Both indexes are read from 0 up to and including 2. etagenZaehler22 therefore
                // arrives as "f2s2", while etagenZaehler23 and etagenZaehler30 stay empty despite
                // being in the file.
                const bool read = f <= 2 && s <= 2;
                QCOMPARE(settings->floors().members[f][s], read ? QStringLiteral("f%1s%2").arg(f).arg(s) : QString());
            }
        }
    }

    void emptyNameAndAddressFallBack()
    {
        // \xFC is the single byte for "ü" in the file's code page. The literal is split after it
        // because the following "d" would otherwise be read as a further hexadecimal digit of the
        // escape.
        const auto settings = load("[Verbindung]\r\nAnzahl=8\r\nAdresse3=\r\nAdresse7=127.0.0.7\r\n"
                                   "[Namenszuweisungen]\r\nIPName7=\r\nIPName2=Haupteingang\r\nInput12=S\xFC"
                                   "d\r\n");
        QCOMPARE(settings->terminal(7).name, QStringLiteral("127.0.0.7"));
        // The key is present but empty, which counts as missing: the default address steps in, and
        // the name below follows it.
        QCOMPARE(settings->terminal(3).address, QStringLiteral("127.0.0.1"));
        QCOMPARE(settings->terminal(3).name, QStringLiteral("127.0.0.1"));
        QCOMPARE(settings->terminal(2).name, QStringLiteral("Haupteingang"));
        // In Input12 the first digit is the input and the second the terminal, hence input 1 of
        // terminal 2.
        QCOMPARE(settings->terminal(2).inputNames[1], QStringLiteral("Süd"));
    }

    void directionsAreReadPerTerminalAndInput_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing") << QByteArray() << int(InputDirection::ByName) << QString();
        // An empty entry means the same as a missing one and is not reported; the program itself
        // writes this form when a direction goes back to the name.
        QTest::newRow("empty") << QByteArray("Richtung12=\r\n") << int(InputDirection::ByName) << QString();
        QTest::newRow("Eingang") << QByteArray("Richtung12=Eingang\r\n") << int(InputDirection::Entrance) << QString();
        // Upper and lower case do not matter in the key either, and blanks around the value are
        // dropped.
        QTest::newRow("any case, blanks")
            << QByteArray("RICHTUNG12= ausgang \r\n") << int(InputDirection::Exit) << QString();
        QTest::newRow("keine") << QByteArray("Richtung12=Keine\r\n") << int(InputDirection::Neither) << QString();
        QTest::newRow("no direction")
            << QByteArray("Richtung12=rein\r\n") << int(InputDirection::ByName)
            << QStringLiteral("K: Einstellung [Namenszuweisungen] Richtung12=rein ist keine Richtung (Eingang, "
                              "Ausgang, keine); es gilt weiter der Name.");
    }
    void directionsAreReadPerTerminalAndInput()
    {
        QFETCH(QByteArray, entry);
        QFETCH(int, direction);
        QFETCH(QString, logged);
        TempProgramDir dir;
        // Richtung02 stays the same in each row. It shows that the neighbouring input of the same
        // terminal keeps its own direction whatever the tested entry holds, even one that is
        // refused.
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=3\r\n[Namenszuweisungen]\r\nRichtung02=Ausgang\r\n" + entry);
        const StationSettings settings(settingsFile());
        QCOMPARE(int(settings.terminal(2).directions[1]), direction);
        QCOMPARE(settings.terminal(2).directions[0], InputDirection::Exit);
        QCOMPARE(settings.terminal(1).directions[1], InputDirection::ByName);
        const QStringList lines = textLines(dir.read(QStringLiteral("error.log")));
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(lines.at(0).endsWith(logged), qPrintable(lines.at(0)));
        // The evaluation program reads the same table without logging.
        QCOMPARE(int(terminalTable(IniDocument::read(settingsFile())).at(2).directions[1]), direction);
    }

    void onlyAChangedDirectionIsWritten()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Namenszuweisungen]\r\nRichtung10=Ausgang\r\n");
        StationSettings settings(settingsFile());
        // This is a copy: altering it changes nothing until it is handed back through
        // setTerminalNaming().
        TerminalSettings terminal = settings.terminal(0);
        terminal.directions[0] = InputDirection::Entrance;
        terminal.directions[1] = InputDirection::ByName; // going back to the name
        settings.setTerminalNaming(0, terminal);
        QVERIFY(settings.save());
        const QByteArray written = dir.read(QStringLiteral("einstellung.ini"));
        QVERIFY2(written.contains("Richtung00=Eingang\r\n"), written.constData());
        // The key was in the file, so it is emptied instead of being left alone; otherwise the old
        // "Ausgang" would be in force again after the next start.
        QVERIFY2(written.contains("Richtung10=\r\n"), written.constData());
        // Inputs whose direction stayed by the name get no key.
        QVERIFY2(!written.contains("Richtung20") && !written.contains("Richtung30"), written.constData());
        const StationSettings reloaded(settingsFile());
        QCOMPARE(reloaded.terminal(0).directions,
                 (std::array<InputDirection, 4>{InputDirection::Entrance, InputDirection::ByName,
                                                InputDirection::ByName, InputDirection::ByName}));
    }

    void saveWritesTheChangesOnceAndKeepsTheRest()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Daten]\r\namDatum=01.08.2011\r\n");
        StationSettings settings(settingsFile());
        QSignalSpy changed(&settings, &StationSettings::changed);
        settings.setTerminalCount(2);
        settings.setTerminalAddress(1, QStringLiteral("127.0.0.2"));
        TerminalSettings second = settings.terminal(1);
        second.independentInputs = true;
        settings.setTerminalNaming(1, second);
        // From 18:00 to 06:00 the period crosses midnight; the caller passes this along as the
        // text "1".
        settings.setCountingPeriod({QStringLiteral("18:00"), QStringLiteral("06:00"), QStringLiteral("1")});
        // Another program writes its own key meanwhile: the save keeps it.
        WriteINI(settingsFile(), QStringLiteral("Statistik"), QStringLiteral("Drucker"), QStringLiteral("PDF"));
        QVERIFY(settings.save());

        // Four setters were called, but the change is announced once, after the save, with all
        // touched parts joined in one value. Listeners therefore need to react only once.
        QCOMPARE(changed.size(), 1);
        const auto parts = changed.first().first().value<StationSettings::Parts>();
        QCOMPARE(parts, StationSettings::Terminals | StationSettings::CountingPeriodPart |
                            StationSettings::TerminalAddresses | StationSettings::TerminalNaming);
        // Read from the file by a fresh object, so values that only reached the memory of the
        // first one would fail here.
        const StationSettings reloaded(settingsFile());
        QCOMPARE(reloaded.terminalCount(), 2);
        QCOMPARE(reloaded.terminal(1).address, QStringLiteral("127.0.0.2"));
        QVERIFY(reloaded.terminal(1).independentInputs);
        QVERIFY(!reloaded.terminal(0).independentInputs);
        QCOMPARE(reloaded.countingPeriod().begin, QStringLiteral("18:00"));
        QCOMPARE(reloaded.countingPeriod().spansMidnight, QStringLiteral("1"));
        const QString file = settingsFile();
        QCOMPARE(ReadINI(file, QStringLiteral("Daten"), QStringLiteral("amDatum"), QString()),
                 QStringLiteral("01.08.2011"));
        QCOMPARE(ReadINI(file, QStringLiteral("Statistik"), QStringLiteral("Drucker"), QString()),
                 QStringLiteral("PDF"));
    }

    void aValueWithALineBreakIsNeverWritten()
    {
        TempProgramDir dir;
        StationSettings settings(settingsFile());
        TerminalSettings terminal = settings.terminal(0);
        // Written as it stands, this name would end its line and open a section with a key of its
        // own in the settings file.
        terminal.name = QStringLiteral("Tür\r\n[Passwort]\r\nKorrektur=x");
        settings.setTerminalNaming(0, terminal);
        // One refused value is enough for save() to return false, although the other entries of
        // the same change are still written, as Input00 shows below.
        QVERIFY(!settings.save());
        const QByteArray written = dir.read(QStringLiteral("einstellung.ini"));
        QVERIFY(!written.contains("[Passwort]"));
        QVERIFY(!written.contains("IPName0"));
        QVERIFY(written.contains("Input00=IN1"));
        // Memory keeps what the file keeps: counting never goes on under a refused name.
        QCOMPARE(settings.terminal(0).name, QStringLiteral("127.0.0.1"));
    }

    void controlCharactersOfAHandEditedFileAreLeftOutAndReported()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  QByteArray("[Namenszuweisungen]\r\nIPName0=Kas\0se\r\nInput10=Nord\tTor\r\n", 55));
        const StationSettings settings(settingsFile());
        QCOMPARE(settings.terminal(0).name, QStringLiteral("Kasse"));
        // The tab is taken out without a blank in its place, so the two words join.
        QCOMPARE(settings.terminal(0).inputNames[1], QStringLiteral("NordTor"));
        const QStringList logged = textLines(dir.read(QStringLiteral("error.log")));
        // One line for each affected entry, even though both were still usable.
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.first().contains(QStringLiteral("[Namenszuweisungen] IPName0 enthält Steuerzeichen; es gilt "
                                                        "Kasse.")),
                 qPrintable(logged.first()));
    }

    // Counting goes on under the name the next start reads from the file.
    void aNameIsKeptAsTheFileHoldsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("Eingang Süd") << QStringLiteral("Eingang Süd");
        // The euro sign has a place in the Windows code page, though not in Latin-1, so it must
        // survive the way through the file.
        QTest::newRow("euro sign of the code page") << QStringLiteral("Kasse €") << QStringLiteral("Kasse €");
        // A character the code page lacks becomes a question mark and does not make the save fail.
        QTest::newRow("outside the code page") << QStringLiteral("Kasse \u2713") << QStringLiteral("Kasse ?");
        QTest::newRow("surrounding blanks") << QStringLiteral("  Nord  ") << QStringLiteral("Nord");
        // One pair of quotes around a value is dropped on reading, so the name cannot keep them.
        QTest::newRow("surrounding quotes") << QStringLiteral("\"Nord\"") << QStringLiteral("Nord");
        // Names are cut to 254 characters; 300 typed ones lose the last 46.
        QTest::newRow("too long") << QString(300, QLatin1Char('x')) << QString(254, QLatin1Char('x'));
    }
    void aNameIsKeptAsTheFileHoldsIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TempProgramDir dir;
        StationSettings settings(settingsFile());
        TerminalSettings terminal = settings.terminal(0);
        terminal.name = typed;
        // The same text goes into an input's name, since both kinds of name must follow the same
        // rules.
        terminal.inputNames[0] = typed;
        settings.setTerminalNaming(0, terminal);
        QVERIFY(settings.save());
        // The saving object is checked before a reload: it must already hold the stored form, not
        // the typed one, or names would differ before and after a restart.
        QCOMPARE(settings.terminal(0).name, stored);
        QCOMPARE(settings.terminal(0).inputNames[0], stored);
        const StationSettings reloaded(settingsFile());
        QCOMPARE(reloaded.terminal(0).name, stored);
        QCOMPARE(reloaded.terminal(0).inputNames[0], stored);
    }
};

QTEST_GUILESS_MAIN(TestStationSettings)
#include "tst_StationSettings.moc"
