#pragma once

#include "tests/support/HeadlessBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// One headless Chromium run as a user's browser meets a page: its scripts run, then the test reads the
// resulting DOM or a picture of it. Empty when Chromium is not installed (scripts/setup.sh
// installs it).
inline QString chromium()
{
    return HeadlessBrowser::program();
}

// Chromium on url with its own profile, the page's timers given budgetMs of virtual time.
inline QByteArray runChromium(const QStringList& what, const QString& url, int budgetMs = 5000)
{
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium(), HeadlessBrowser::baseArguments(profile.path()) +
                                  QStringList{QStringLiteral("--virtual-time-budget=%1").arg(budgetMs)} + what +
                                  QStringList{url});
    if (!browser.waitForFinished(60000))
        return QByteArray();
    return browser.readAllStandardOutput();
}

// The page's DOM after its scripts have run.
inline QString renderedPage(const QString& url)
{
    return QString::fromUtf8(runChromium({QStringLiteral("--dump-dom")}, url));
}

// A PNG of the page as it shows after its scripts have run; false when none was written.
inline bool screenshotOf(const QString& url, const QString& file, const QString& size = QStringLiteral("1400,900"))
{
    QFile::remove(file);
    runChromium({QStringLiteral("--screenshot=") + file, QStringLiteral("--window-size=") + size,
                 QStringLiteral("--hide-scrollbars")},
                url);
    return QFileInfo(file).size() > 0;
}
