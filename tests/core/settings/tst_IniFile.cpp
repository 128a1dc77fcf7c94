/*
 * Checks ReadINI and WriteINI against the exact bytes of the settings file, and the Cp1252
 * conversion used for its text. Each file test creates a TempProgramDir first, because
 * settingsFile() takes no argument and has to lead to the file in that directory. Values go in
 * through WriteINI or raw bytes and are compared either as file content or as what ReadINI
 * returns.
 */
#include "core/settings/IniFile.h"
#include "core/support/Cp1252.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

class TestIni : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Reading must work without a file, and the first write creates it with exactly one section
    // and one key, each line ending in CR LF.
    void missingFileGivesDefaultsAndFirstWriteCreatesIt()
    {
        TempProgramDir dir;
        const QString file = settingsFile();
        QCOMPARE(ReadINI(file, QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QStringLiteral("1")),
                 QStringLiteral("1"));
        QVERIFY(WriteINI(file, QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QStringLiteral("3")));
        QCOMPARE(dir.read(QStringLiteral("einstellung.ini")), QByteArray("[Verbindung]\r\nAnzahl=3\r\n"));
    }

    void sectionsAndKeysIgnoreCaseAndEmptyValueGivesDefault()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[verbindung]\r\nADRESSE0 = 127.1.1.1 \r\nAdresse1=\r\n");
        const QString file = settingsFile();
        QCOMPARE(ReadINI(file, QStringLiteral("Verbindung"), QStringLiteral("Adresse0"), QString()),
                 QStringLiteral("127.1.1.1"));
        QCOMPARE(ReadINI(file, QStringLiteral("Verbindung"), QStringLiteral("Adresse1"), QStringLiteral("x")),
                 QStringLiteral("x"));
        // Adresse0 exists, but in another section, so the default applies.
        QCOMPARE(ReadINI(file, QStringLiteral("Zeiten"), QStringLiteral("Adresse0"), QStringLiteral("y")),
                 QStringLiteral("y"));
    }

    void writeChangesOneKeyAndKeepsEveryOtherLine()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "; Kommentar\r\n[Verbindung]\r\nAnzahl=2\r\nadresse0=1.2.3.4\r\n\r\n[Zeiten]\r\nx=1\r\n");
        const QString file = settingsFile();
        // The existing line is found regardless of case and keeps its place, but takes on the
        // spelling of the caller: adresse0 becomes Adresse0.
        QVERIFY(WriteINI(file, QStringLiteral("VERBINDUNG"), QStringLiteral("Adresse0"), QStringLiteral("5.6.7.8")));
        // A new key goes behind the last entry of its section, before the blank line; a new
        // section, as in the next write, goes to the end of the file.
        QVERIFY(WriteINI(file, QStringLiteral("Verbindung"), QStringLiteral("Zaehlimpuls"), QStringLiteral("0")));
        QVERIFY(WriteINI(file, QStringLiteral("Sabotage"), QStringLiteral("isOn"), QStringLiteral("False")));
        QCOMPARE(dir.read(QStringLiteral("einstellung.ini")),
                 QByteArray("; Kommentar\r\n[Verbindung]\r\nAnzahl=2\r\nAdresse0=5.6.7.8\r\nZaehlimpuls=0\r\n\r\n"
                            "[Zeiten]\r\nx=1\r\n[Sabotage]\r\nisOn=False\r\n"));
    }

    void umlautsAndEuroAreStoredInWindows1252()
    {
        TempProgramDir dir;
        const QString name = QStringLiteral("Tür Süd €5 Straße");
        const QString file = settingsFile();
        QVERIFY(WriteINI(file, QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName0"), name));
        // The literal is split after \xFC, \x80 and \xDF because a hex escape takes in every hex
        // digit that follows: unsplit, the "d" of "Süd" would become part of the number.
        QCOMPARE(dir.read(QStringLiteral("einstellung.ini")), QByteArray("[Namenszuweisungen]\r\nIPName0=T\xFCr S\xFC"
                                                                         "d \x80"
                                                                         "5 Stra\xDF"
                                                                         "e\r\n"));
        QCOMPARE(ReadINI(file, QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName0"), QString()), name);
    }

    void everyByteSurvivesTheCodePage()
    {
        QByteArray all;
        // Starts at 1, so the zero byte is left out. The range includes the few values to which
        // Windows-1252 assigns no character; they must survive the round trip as well.
        for (int b = 1; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(Cp1252::encode(Cp1252::decode(all)), all);
        // A character outside the code page becomes a single question mark, and its neighbours
        // stay as they are.
        QCOMPARE(Cp1252::encode(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    }

    void valuesAreCutTo254Characters()
    {
        TempProgramDir dir;
        const QString file = settingsFile();
        QVERIFY(WriteINI(file, QStringLiteral("A"), QStringLiteral("k"), QString(300, QLatin1Char('x'))));
        // 300 characters go in and the first 254 come back. Since only the value read is compared,
        // this leaves open whether writing or reading does the cutting.
        QCOMPARE(ReadINI(file, QStringLiteral("A"), QStringLiteral("k"), QString()), QString(254, QLatin1Char('x')));
    }
};

QTEST_GUILESS_MAIN(TestIni)
#include "tst_IniFile.moc"
