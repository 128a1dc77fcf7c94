/*
 * Runs a Chromium process and exchanges JSON messages with it over two pipes. start() launches it,
 * opens a tab and stores the tab's session id, which later requests carry, so it must succeed
 * before pages are loaded or scripts evaluated. The page operations go through call(), which
 * numbers a request, has send() write it and lets receive() wait for the answer of that number.
 * Bytes read beyond one message stay in m_received for the next turn. One request is outstanding
 * at a time, so code run by the event loop during a wait must not use the same browser.
 */
#include "tests/support/HeadlessBrowser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Limit for a single answer. open() spends it separately on the navigation request and on the wait
// for the document, so a stalled page can hold a test well beyond 20 s.
constexpr int callTimeoutMs = 20000;

// The pipe's end as the child's descriptor 3 (it reads) or 4 (it writes), as
// --remote-debugging-pipe expects; above 10 first so neither end is overwritten.
void placeDescriptor(int fd, int target)
{
    // The detour also matters when fd already equals target: dup2(3, 3) would change nothing and
    // leave close-on-exec set, so the browser would start without the descriptor. A copy made by
    // F_DUPFD does not carry that flag.
    const int moved = ::fcntl(fd, F_DUPFD, 10);
    ::dup2(moved, target);
}

} // namespace

QString HeadlessBrowser::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

QStringList HeadlessBrowser::baseArguments(const QString& profile)
{
    return {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile};
}

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser()
{
    // The process has to be gone before the members are destroyed, since the profile directory it
    // writes to is removed with them.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
}

bool HeadlessBrowser::start(int width, int height, bool mobile)
{
    // Index 0 is the reading end, index 1 the writing end. Close-on-exec keeps the test's own ends
    // out of the browser.
    int toBrowser[2];
    int fromBrowser[2];
    if (program().isEmpty() || ::pipe2(toBrowser, O_CLOEXEC) != 0 || ::pipe2(fromBrowser, O_CLOEXEC) != 0)
        return false;
    // Runs in the child between fork and exec, where only async-signal-safe calls such as fcntl
    // and dup2 are allowed.
    m_process.setChildProcessModifier([toBrowser, fromBrowser] {
        placeDescriptor(toBrowser[0], 3);
        placeDescriptor(fromBrowser[1], 4);
    });
    // Its complaints about the missing desktop bus are noise here.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program(),
                    baseArguments(m_profile.path()) +
                        QStringList{QStringLiteral("--hide-scrollbars"), QStringLiteral("--remote-debugging-pipe"),
                                    QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                                    QStringLiteral("about:blank")});
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    // With the child's ends closed here, reading reports end of file once the browser is gone,
    // instead of waiting for the time limit.
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
    ::fcntl(m_fromBrowser, F_SETFL, O_NONBLOCK);
    if (!m_process.waitForStarted(10000))
        return false;
    // No session exists yet, so this request and the next address the browser itself (inTab
    // false).
    const auto created =
        call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), QStringLiteral("about:blank")}}, false);
    if (!created)
        return false;
    // With flatten, messages for the tab travel on the same pipe and are told apart by a sessionId
    // beside the id.
    const auto attached = call(
        QStringLiteral("Target.attachToTarget"),
        {{QStringLiteral("targetId"), created->value(QStringLiteral("targetId"))}, {QStringLiteral("flatten"), true}},
        false);
    if (!attached)
        return false;
    m_session = attached->value(QStringLiteral("sessionId")).toString();
    return call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{QStringLiteral("width"), width},
                                                                       {QStringLiteral("height"), height},
                                                                       {QStringLiteral("deviceScaleFactor"), 1},
                                                                       {QStringLiteral("mobile"), mobile}})
        .has_value();
}

bool HeadlessBrowser::setTimeZone(const QString& zone)
{
    return call(QStringLiteral("Emulation.setTimezoneOverride"), {{QStringLiteral("timezoneId"), zone}}).has_value();
}

bool HeadlessBrowser::open(const QString& url)
{
    if (!call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}))
        return false;
    // The old document may still answer "complete" for a moment: wait for the new address too.
    return waitFor(
        QStringLiteral("document.readyState === 'complete' && location.href === %1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)),
        callTimeoutMs);
}

QJsonValue HeadlessBrowser::evaluate(const QString& expression)
{
    const auto answer = call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                                  {QStringLiteral("returnByValue"), true},
                                                                  {QStringLiteral("awaitPromise"), true}});
    // A script that throws still gets a regular answer, so call() alone would not notice it.
    if (!answer || answer->contains(QStringLiteral("exceptionDetails")))
        return QJsonValue(QJsonValue::Undefined);
    return answer->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool HeadlessBrowser::waitFor(const QString& expression, int timeoutMs)
{
    // The expression is evaluated at least once, even with a timeout of 0. Only a JSON true
    // counts; 1 or a non-empty string reads as false.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (evaluate(expression).toBool())
            return true;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    } while (!deadline.hasExpired());
    return false;
}

bool HeadlessBrowser::screenshot(const QString& path)
{
    const QJsonArray extent = evaluate(QStringLiteral("[document.documentElement.scrollWidth, "
                                                      "document.documentElement.scrollHeight]"))
                                  .toArray();
    // A failed evaluation gives an empty array and ends here.
    if (extent.size() != 2)
        return false;
    const auto shot = call(QStringLiteral("Page.captureScreenshot"),
                           {{QStringLiteral("format"), QStringLiteral("png")},
                            {QStringLiteral("captureBeyondViewport"), true},
                            {QStringLiteral("clip"), QJsonObject{{QStringLiteral("x"), 0},
                                                                 {QStringLiteral("y"), 0},
                                                                 {QStringLiteral("width"), extent.at(0).toInt()},
                                                                 {QStringLiteral("height"), extent.at(1).toInt()},
                                                                 {QStringLiteral("scale"), 1}}}});
    if (!shot)
        return false;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray::fromBase64(shot->value(QStringLiteral("data")).toString().toLatin1())) > 0;
}

std::optional<QJsonObject> HeadlessBrowser::call(const QString& method, const QJsonObject& params, bool inTab)
{
    const int id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    // Without the session id the request would reach the browser instead of the tab.
    if (inTab)
        message.insert(QStringLiteral("sessionId"), m_session);
    if (!send(message))
        return std::nullopt;
    return receive(id, callTimeoutMs);
}

bool HeadlessBrowser::send(const QJsonObject& message)
{
    // Compact JSON escapes control characters, so the closing NUL cannot occur inside a message.
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
    qsizetype sent = 0;
    // A pipe may take only part of a large message, so the rest is sent from where the last write
    // stopped.
    while (sent < bytes.size()) {
        const ssize_t written = ::write(m_toBrowser, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

// Messages end with a NUL byte; events and other answers are passed over. The event loop runs
// meanwhile, so servers and simulated terminals in the test's process keep answering.
std::optional<QJsonObject> HeadlessBrowser::receive(int id, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // One read may bring several messages or half of one; an incomplete tail stays buffered
        // until its NUL arrives.
        for (qsizetype end; (end = m_received.indexOf('\0')) >= 0;) {
            const QJsonObject message = QJsonDocument::fromJson(m_received.left(end)).object();
            m_received.remove(0, end + 1);
            // Events have no id and read as 0, which matches no request because numbering starts
            // at 1. A late answer to request 7, already timed out, is dropped likewise while 8 is
            // awaited.
            if (message.value(QStringLiteral("id")).toInt() != id)
                continue;
            if (message.contains(QStringLiteral("error")))
                return std::nullopt;
            return message.value(QStringLiteral("result")).toObject();
        }
        // Waits at most 10 ms, so the event loop below gets its turn even while the browser is
        // silent.
        pollfd readable{m_fromBrowser, POLLIN, 0};
        if (::poll(&readable, 1, 10) > 0) {
            char buffer[65536];
            const ssize_t got = ::read(m_fromBrowser, buffer, sizeof buffer);
            if (got == 0)
                return std::nullopt;
            if (got > 0)
                m_received.append(buffer, got);
        }
        QCoreApplication::processEvents();
    }
    return std::nullopt;
}
