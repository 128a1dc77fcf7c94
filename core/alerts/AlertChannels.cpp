/*
 * Builds alert messages as mail or JSON and delivers them with libcurl over SMTP or HTTP. sendMail
 * and postWebhook follow the same path: newHandle prepares a handle with timeouts and an abort
 * check, the channel adds its own options and data, the blocking transfer runs, and failure turns
 * the result into a reason or nothing. Buffers and lists handed to libcurl by pointer belong to
 * the sending function and have to live until the transfer ends. The test message takes the same
 * two functions, run through computeTextLater.
 */
#include "core/alerts/AlertChannels.h"

#include "core/support/CurlInit.h"
#include "core/support/TextLater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <memory>

namespace {

constexpr long connectTimeoutSeconds = 10;
// Limits the whole transfer, connecting included, so a peer that accepts and then stalls cannot
// hold the calling thread longer.
constexpr long transferTimeoutSeconds = 30;

// Lets unique_ptr release the handle on each return path, including the early ones.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, ListDeleter>;

// The mail text and the read position, kept between the calls of readUpload.
struct Upload {
    QByteArray data;
    qsizetype sent = 0;
};

// libcurl calls this repeatedly for the next piece of the mail. With 100 bytes of data and room
// for 64, the calls return 64, 36 and then 0, which tells libcurl that the upload is complete.
size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.constData() + upload->sent, size_t(n));
    upload->sent += n;
    return size_t(n);
}

// Claims the whole answer as consumed; a smaller number would make libcurl end the transfer with a
// write error.
size_t ignoreAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Progress callback: a result other than 0 makes libcurl give up the transfer, which failure then
// reports like another error.
int abortWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Gives a handle with the options both channels share, or null when libcurl cannot create one;
// callers have to check. The handle keeps pointers to errorBuffer and abort, so both must outlive
// the transfer, and errorBuffer needs CURL_ERROR_SIZE bytes.
CurlHandle newHandle(char* errorBuffer, const std::atomic<bool>& abort)
{
    initCurlOnce();
    CurlHandle curl(curl_easy_init());
    if (curl) {
        // Emptied beforehand because failure reads the buffer, and libcurl does not fill it for
        // every error.
        errorBuffer[0] = '\0';
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
        // Keeps libcurl from using signals for its timeouts, which does not suit transfers running
        // on several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, transferTimeoutSeconds);
        // The progress callback is off by default; without this line abortWhenAsked would not be
        // called and abort would have no effect.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort));
    }
    return curl;
}

// No value means success. The text in the buffer is preferred as it is more specific; the general
// text for the code stands in when the buffer is empty.
std::optional<QString> failure(CURLcode code, const char* errorBuffer)
{
    if (code == CURLE_OK)
        return std::nullopt;
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

// Used for both the From header and the envelope sender, so the two agree.
QString senderAddress(const AlertSettings& settings)
{
    return settings.sender.isEmpty() ? QStringLiteral("tallero@") + QSysInfo::machineHostName() : settings.sender;
}

// RFC 2047 encoded words of at most 75 characters, never splitting a UTF-8 sequence.
QByteArray encodedHeader(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArrayList words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 45 bytes become 60 base64 characters, 72 with the 12 of the frame, which stays below the
        // limit of 75.
        qsizetype end = std::min<qsizetype>(start + 45, utf8.size());
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte. If a two-byte character occupies bytes 44 and 45, the word ends
        // at 44 and the next begins there.
        while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        words.append("=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=");
        start = end;
    }
    // A line break followed by a space folds the header; without the space the next word would be
    // read as a new header line.
    return words.join("\r\n ");
}

// Breaks the body into lines of 76 characters, the MIME limit. 100 bytes give 136 characters, thus
// lines of 76 and 60.
QByteArray wrappedBase64(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray mailUrl(const AlertSettings& settings)
{
    const bool implicitTls = settings.smtpTls && settings.smtpPort == 465;
    return (implicitTls ? QStringLiteral("smtps://%1:%2") : QStringLiteral("smtp://%1:%2"))
        .arg(settings.smtpServer)
        .arg(settings.smtpPort)
        .toUtf8();
}

} // namespace

QByteArray mailText(const AlertSettings& settings, const AlertMessage& message)
{
    QByteArray text;
    text += "Date: " + message.time.toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    text += "From: " + senderAddress(settings).toUtf8() + "\r\n";
    text += "To: " + settings.recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    text += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@tallero>\r\n";
    text += "Subject: " + encodedHeader(message.subject) + "\r\n";
    // The empty line at the end separates headers from body, so further headers have to go before
    // it.
    text += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    text += wrappedBase64(message.text.toUtf8());
    return text;
}

QByteArray webhookBody(const AlertMessage& message)
{
    // The time is converted to a fixed offset because Qt writes local time in ISO format without
    // one, leaving the receiver to guess the zone.
    const QJsonObject body{
        {QStringLiteral("filiale"), message.store},
        {QStringLiteral("art"), message.kindName()},
        {QStringLiteral("vorfall"), message.key},
        {QStringLiteral("titel"), message.title},
        {QStringLiteral("betreff"), message.subject},
        {QStringLiteral("text"), message.text},
        {QStringLiteral("zeit"), message.time.toOffsetFromUtc(message.time.offsetFromUtc()).toString(Qt::ISODate)}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QString> sendMail(const AlertSettings& settings, const AlertMessage& message,
                                const std::atomic<bool>& abort)
{
    char errorBuffer[CURL_ERROR_SIZE];
    CurlHandle curl = newHandle(errorBuffer, abort);
    if (!curl)
        return QStringLiteral("libcurl nicht verfügbar");
    const QByteArray url = mailUrl(settings);
    const QByteArray from = '<' + senderAddress(settings).toUtf8() + '>';
    const QByteArray user = settings.smtpUser.toUtf8();
    const QByteArray password = settings.smtpPassword.toUtf8();
    const QByteArray caFile = settings.smtpCaFile.toUtf8();
    CurlList recipients;
    // Appending returns the head of the list. release comes first because reset would otherwise
    // free the very list it takes over.
    for (const QString& recipient : settings.recipients)
        recipients.reset(
            curl_slist_append(recipients.release(), QByteArray('<' + recipient.toUtf8() + '>').constData()));
    Upload upload{mailText(settings, message)};

    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, instead of going on
    // unencrypted.
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, long(settings.smtpTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    // Without a user no login is attempted.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    return failure(curl_easy_perform(curl.get()), errorBuffer);
}

std::optional<QString> postWebhook(const AlertSettings& settings, const AlertMessage& message,
                                   const std::atomic<bool>& abort)
{
    char errorBuffer[CURL_ERROR_SIZE];
    CurlHandle curl = newHandle(errorBuffer, abort);
    if (!curl)
        return QStringLiteral("libcurl nicht verfügbar");
    const QByteArray url = settings.webhookUrl.toUtf8();
    const QByteArray body = webhookBody(message);
    // Replaces the form content type that libcurl sends by default with CURLOPT_POSTFIELDS.
    CurlList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!settings.webhookToken.isEmpty())
        headers.reset(curl_slist_append(
            headers.release(), QByteArray("Authorization: Bearer " + settings.webhookToken.toUtf8()).constData()));

    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // Makes the request a POST. libcurl does not copy the data, so body must stay alive and
    // unchanged until the transfer ends.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, ignoreAnswer);
    // Without this an HTTP status such as 404 or 500 would count as success, since the transfer
    // itself worked.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    return failure(curl_easy_perform(curl.get()), errorBuffer);
}

namespace {

AlertMessage testMessage(const AlertSettings& settings)
{
    AlertMessage message;
    message.key = QStringLiteral("test");
    message.store = settings.store;
    message.title = QStringLiteral("Testnachricht");
    message.subject = QStringLiteral("Tallero %1: Testnachricht").arg(settings.store);
    message.text = QStringLiteral("Filiale: %1\nDiese Nachricht wurde in den Einstellungen der Benachrichtigung "
                                  "angefordert. Störungen der Zählung werden so gemeldet.\n")
                       .arg(settings.store);
    message.time = QDateTime::currentDateTime();
    return message;
}

// Tries each configured channel in turn, so a failing mail does not keep the webhook from being
// tested. Gives one line per channel, or a hint when none is configured.
QString testResult(const AlertSettings& settings)
{
    // Stays false: a test ends by its result or by the timeouts.
    const std::atomic<bool> never{false};
    const AlertMessage message = testMessage(settings);
    QStringList results;
    if (settings.mailConfigured()) {
        const auto error = sendMail(settings, message, never);
        results << (error ? QStringLiteral("E-Mail fehlgeschlagen: ") + *error : QStringLiteral("E-Mail gesendet."));
    }
    if (settings.webhookConfigured()) {
        const auto error = postWebhook(settings, message, never);
        results << (error ? QStringLiteral("Webhook fehlgeschlagen: ") + *error : QStringLiteral("Webhook gesendet."));
    }
    return results.isEmpty()
               ? QStringLiteral("Es ist weder ein SMTP-Server mit Empfänger noch ein Webhook eingetragen.")
               : results.join(QLatin1Char('\n'));
}

} // namespace

void sendTestMessageLater(const AlertSettings& settings, QObject* receiver,
                          const std::function<void(const QString&)>& done)
{
    // The settings are captured by copy, as the caller's object may be gone when the work runs.
    computeTextLater([settings] { return testResult(settings); }, receiver, done);
}
