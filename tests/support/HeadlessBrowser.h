#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// Headless Chromium driven over its DevTools protocol (on a pipe, no port), so a test can watch
// a page live: one tab of a given size, scripts evaluated in it, screenshots.
class HeadlessBrowser {
public:
    // Empty when chromium is not installed (scripts/setup.sh installs it).
    static QString program();
    // What every headless run of it here starts with: no sandbox, no GPU, its own profile.
    static QStringList baseArguments(const QString& profile);

    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Starts the browser with one tab of this viewport; mobile as a phone renders it.
    bool start(int width, int height, bool mobile = false);
    // The browser's clock in another time zone, to tell the page's own time from the server's.
    bool setTimeZone(const QString& zone);
    // Loads the address and waits until the document has loaded.
    bool open(const QString& url);
    // The value of a JavaScript expression (a promise is awaited); undefined on an error.
    QJsonValue evaluate(const QString& expression);
    // Evaluates until the expression is true or timeoutMs have passed.
    bool waitFor(const QString& expression, int timeoutMs);
    // A PNG of the whole page (not only the viewport) at path; directories are created.
    bool screenshot(const QString& path);

private:
    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {}, bool inTab = true);
    bool send(const QJsonObject& message);
    std::optional<QJsonObject> receive(int id, int timeoutMs);

    QTemporaryDir m_profile;
    QProcess m_process;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    QByteArray m_received;
    int m_nextId = 1;
    QString m_session;
};
