#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"

// Without einstellung.ini tallerod serves its API on the default 127.0.0.1:8470, where every
// station of the other tests that has no [Dienst] serves too: this program runs alone.
class TestTallerodDefaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsWithDefaultsAndSaysSoWithoutSettingsFile()
    {
        TempProgramDir dir;
        ServiceProcess service(dir.path());
        service.start();
        QVERIFY(service.waitForApi(QStringLiteral("http://127.0.0.1:8470")));
        QCOMPARE(service.terminate(), 0);
        const QStringList lines = service.standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("tallerod: %1 fehlt; es gelten die Voreinstellungen.")
                                     .arg(dir.file(QStringLiteral("einstellung.ini"))));
        QVERIFY2(lines.last().startsWith(QStringLiteral("tallerod zählt: Programmverzeichnis ") + dir.path()),
                 qPrintable(lines.last()));
    }
};

QTEST_MAIN(TestTallerodDefaults)
#include "tst_TallerodDefaults.moc"
