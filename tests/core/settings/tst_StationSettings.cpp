#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT

private:
    static ModVars load(const QByteArray& ini)
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), ini);
        ModVars vars;
        LoadSettings(vars, settingsFile());
        return vars;
    }

private Q_SLOTS:
    void emptyFileGivesDefaults()
    {
        const ModVars vars = load("");
        QCOMPARE(vars.Anzahl, qint16(1));
        QCOMPARE(vars.Adresse[0], QStringLiteral("127.0.0.1"));
        QCOMPARE(vars.IPName[0], QStringLiteral("127.0.0.1"));
        QCOMPARE(vars.eingangName[0][0], QStringLiteral("IN1"));
        QCOMPARE(vars.eingangName[0][1], QStringLiteral("OUT1"));
        QCOMPARE(vars.eingangName[0][2], QStringLiteral("IN2"));
        QCOMPARE(vars.eingangName[0][3], QStringLiteral("OUT2"));
        QCOMPARE(vars.AnzahlEinheiten[0], qint16(1));
        QVERIFY(!vars.KUnabhaengig[0]);
        QVERIFY(vars.Zaehlimpuls);
        QVERIFY(vars.sabotageAktiv);
        QCOMPARE(vars.anzSekunden, qint16(20));
        QCOMPARE(vars.uhrzeitTagBeginn, QStringLiteral("00:00"));
        QCOMPARE(vars.uhrzeitTagEnde, QStringLiteral("23:59"));
        QCOMPARE(vars.tagesUebergreifend, QStringLiteral("0"));
        QVERIFY(!vars.EtagenZaehlungAktiv);
        QCOMPARE(vars.anzahlEtagen, qint16(0));
        QCOMPARE(vars.MinutenIntervall, qint16(30));
        QCOMPARE(vars.syncZeit[0], qint16(0));
        QCOMPARE(vars.syncZeit[1], qint16(0));
    }

    void flagsAndBooleansConvertDifferently()
    {
        const ModVars vars = load("[Verbindung]\r\nAnzahl=6\r\nKUnabhaengig5=no\r\nKUnabhaengig4=0\r\n"
                                  "[Sabotage]\r\nisOn=no\r\nanzSekunden=abc\r\n");
        QVERIFY(vars.KUnabhaengig[5]);
        QVERIFY(!vars.KUnabhaengig[4]);
        QVERIFY(!vars.sabotageAktiv);
        QCOMPARE(vars.anzSekunden, qint16(0));
    }

    void booleanTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: does not convert
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false lower") << "false" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("minus one") << "-1" << 1;
        QTest::newRow("no") << "no" << -1;
    }
    void booleanTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto value = booleanValue(text);
        QCOMPARE(value ? int(*value) : -1, expected);
    }

    void failedConversionKeepsThePreviousValue()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nisOn=False\r\nanzSekunden=7\r\n");
        ModVars vars;
        LoadSettings(vars, settingsFile());
        QCOMPARE(vars.anzSekunden, qint16(7));
        dir.write(QStringLiteral("einstellung.ini"), "[Sabotage]\r\nisOn=vielleicht\r\nanzSekunden=99999\r\n");
        vars.sabotageAktiv = true;
        LoadSettings(vars, settingsFile());
        QVERIFY(vars.sabotageAktiv);
        QCOMPARE(vars.anzSekunden, qint16(7));
    }

    void terminalCountIsBounded_data()
    {
        QTest::addColumn<QByteArray>("anzahl");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("asked");
        QTest::newRow("none") << QByteArray("0") << 0 << 0;
        QTest::newRow("sixty") << QByteArray("60") << 51 << 60;
        QTest::newRow("negative") << QByteArray("-3") << 0 << -3;
    }
    void terminalCountIsBounded()
    {
        QFETCH(QByteArray, anzahl);
        QFETCH(int, loaded);
        QFETCH(int, asked);
        const ModVars vars = load("[Verbindung]\r\nAnzahl=" + anzahl + "\r\nAdresse50=1.1.1.50\r\n");
        QCOMPARE(int(vars.Anzahl), loaded);
        QCOMPARE(int(vars.anzahlKonfiguriert), asked);
        QCOMPARE(vars.Adresse[50], loaded == 51 ? QStringLiteral("1.1.1.50") : QString());
        QCOMPARE(vars.Adresse[0], loaded > 0 ? QStringLiteral("127.0.0.1") : QString());
    }

    void floorKeysFollowTerminalsAndFloors()
    {
        QByteArray ini = "[Verbindung]\r\nAnzahl=3\r\n[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=2\r\n";
        for (int f = 0; f <= 3; ++f) {
            for (int s = 0; s <= 3; ++s)
                ini += "etagenZaehler" + QByteArray::number(f) + QByteArray::number(s) + "=f" + QByteArray::number(f) +
                       "s" + QByteArray::number(s) + "\r\n";
        }
        const ModVars vars = load(ini);
        QVERIFY(vars.EtagenZaehlungAktiv);
        for (int f = 0; f <= 3; ++f) {
            for (int s = 0; s <= 3; ++s) {
                const bool read = f <= 2 && s <= 2;
                QCOMPARE(vars.etagenZaehler[f][s], read ? QStringLiteral("f%1s%2").arg(f).arg(s) : QString());
            }
        }
    }

    void emptyNameAndAddressFallBack()
    {
        const ModVars vars = load("[Verbindung]\r\nAnzahl=8\r\nAdresse3=\r\nAdresse7=127.0.0.7\r\n"
                                  "[Namenszuweisungen]\r\nIPName7=\r\nIPName2=Haupteingang\r\nInput12=S\xFC"
                                  "d\r\n");
        QCOMPARE(vars.IPName[7], QStringLiteral("127.0.0.7"));
        QCOMPARE(vars.Adresse[3], QStringLiteral("127.0.0.1"));
        QCOMPARE(vars.IPName[3], QStringLiteral("127.0.0.1"));
        QCOMPARE(vars.IPName[2], QStringLiteral("Haupteingang"));
        QCOMPARE(vars.eingangName[2][1], QStringLiteral("Süd"));
    }

    void saveWritesItsKeysAndKeepsTheRest()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Daten]\r\namDatum=01.08.2011\r\n");
        ModVars vars;
        LoadSettings(vars, settingsFile());
        vars.Anzahl = 2;
        vars.Adresse[1] = QStringLiteral("127.0.0.2");
        vars.KUnabhaengig[1] = true;
        vars.uhrzeitTagBeginn = QStringLiteral("18:00");
        vars.uhrzeitTagEnde = QStringLiteral("06:00");
        vars.tagesUebergreifend = QStringLiteral("1");
        SaveSettings(vars, settingsFile(), QPoint(1500, 300));

        ModVars reloaded;
        LoadSettings(reloaded, settingsFile());
        QCOMPARE(reloaded.Anzahl, qint16(2));
        QCOMPARE(reloaded.Adresse[1], QStringLiteral("127.0.0.2"));
        QVERIFY(reloaded.KUnabhaengig[1]);
        QVERIFY(!reloaded.KUnabhaengig[0]);
        QCOMPARE(reloaded.uhrzeitTagBeginn, QStringLiteral("18:00"));
        QCOMPARE(reloaded.tagesUebergreifend, QStringLiteral("1"));
        const QString file = settingsFile();
        QCOMPARE(ReadINI(file, QStringLiteral("FensterPosition"), QStringLiteral("LeftPos"), QString()),
                 QStringLiteral("1500"));
        QCOMPARE(ReadINI(file, QStringLiteral("Daten"), QStringLiteral("amDatum"), QString()),
                 QStringLiteral("01.08.2011"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_StationSettings.moc"
