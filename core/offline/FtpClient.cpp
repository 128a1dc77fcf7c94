#include "core/offline/FtpClient.h"

#include "core/settings/IniFile.h"
#include "core/support/CurlInit.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>

namespace {

const QString section = QStringLiteral("FTPZugang");

// m_curl is a void pointer in the header, which keeps curl.h out of it; this gives the pointer its
// type back.
CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A slash would lead out of the login directory. A CR or LF would end the DELE line that
    // remove builds from the name and start another command.
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0x7f;
    });
}

// A host that cannot add a user, port or path to the address we build.
bool isPlainHost(const QString& host)
{
    QUrl probe;
    probe.setScheme(QStringLiteral("ftp"));
    probe.setHost(host, QUrl::StrictMode);
    // setHost leaves the probe invalid or without a host when it cannot take the text, so both are
    // checked.
    return !host.isEmpty() && probe.isValid() && !probe.host().isEmpty() && !host.contains(QLatin1Char('@'));
}

FtpResult failure(int error)
{
    FtpResult result;
    result.error = error;
    return result;
}

// Asked only when the server's last reply was no refusal. A curl code not listed here becomes
// internalError.
int transportError(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
        return FtpError::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return FtpError::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
        return FtpError::nameNotResolved;
    case CURLE_ABORTED_BY_CALLBACK:
        return FtpError::cancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        return FtpError::connectionAborted;
    case CURLE_WRITE_ERROR:
        return FtpError::writeFault;
    default:
        return FtpError::internalError;
    }
}

} // namespace

FtpSettings loadFtpSettings(const QString& iniFile)
{
    const FtpSettings defaults;
    FtpSettings settings;
    settings.user = ReadINI(iniFile, section, QStringLiteral("Benutzer"), defaults.user);
    settings.password = ReadINI(iniFile, section, QStringLiteral("Passwort"), defaults.password);
    bool ok = false;
    const int port =
        ReadINI(iniFile, section, QStringLiteral("Port"), QString::number(defaults.port)).trimmed().toInt(&ok);
    // "abc", 0 and 70000 all give the default port.
    settings.port = ok && port > 0 && port <= 65535 ? port : defaults.port;
    return settings;
}

std::optional<FtpEntry> parseListLine(const QString& line)
{
    // Group 1 is the size and group 2 the name, in both patterns. "-rw-r--r-- 1 ftp ftp 1234 Jan
    // 05 10:30 log.txt" gives 1234 and log.txt. The {1,2} allows for listings that show an owner
    // but no group.
    static const QRegularExpression unixStyle(
        QStringLiteral("^[-dlbcps]\\S{9,10}\\s+\\d+\\s+(?:\\S+\\s+){1,2}(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
    // "01-05-24 10:30AM <DIR> data" gives the name data. The size is 0, because toULongLong cannot
    // read <DIR>.
    static const QRegularExpression dosStyle(
        QStringLiteral("^\\d{2}-\\d{2}-\\d{2,4}\\s+\\d{1,2}:\\d{2}\\s*(?:[AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$"));
    // Trimming also removes the CR that is left when list splits the text at LF. A line such as
    // "total 12" is the heading of a Unix listing, not a file.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("total ")))
        return std::nullopt;
    for (const QRegularExpression* style : {&unixStyle, &dosStyle}) {
        const QRegularExpressionMatch match = style->match(trimmed);
        if (match.hasMatch())
            return FtpEntry{match.captured(2), match.captured(1).toULongLong()};
    }
    return FtpEntry{trimmed, 0};
}

// The state of one call, local to the method that starts it and reached by the callbacks through
// their user pointer. The pointers own nothing. target is set for a download, source for an upload
// and quote for a delete, and perform relies on the one that belongs to the kind.
struct FtpClient::Transfer {
    enum class Kind { Login, Download, Upload, Delete, List };
    explicit Transfer(Kind transferKind) : kind(transferKind) {}
    Kind kind;
    QSaveFile* target = nullptr;
    QFile* source = nullptr;
    QByteArray listing;
    // The newest line that starts with a reply code; resultOf takes code and text from it after a
    // failure.
    QByteArray lastReply;
    QByteArray quote;
    bool writeFailed = false;
    const std::atomic<bool>* cancel = nullptr;
};

namespace {

using Transfer = FtpClient::Transfer;

size_t onReply(char* data, size_t size, size_t count, void* user)
{
    // "230-Welcome" and "230 Logged in" both match. A line inside a longer reply that has no code
    // is passed over, so it cannot replace the code already held.
    static const QRegularExpression replyLine(QStringLiteral("^\\d{3}[ -]"));
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (replyLine.match(QString::fromLatin1(line)).hasMatch())
        static_cast<Transfer*>(user)->lastReply = line.trimmed();
    // The full length is returned for skipped lines too, as curl takes any other number as an
    // error and stops.
    return size * count;
}

size_t onDownloadData(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const qint64 length = static_cast<qint64>(size * count);
    if (transfer->target->write(data, length) != length) {
        transfer->writeFailed = true;
        // A number other than the length received makes curl end the transfer with a write error.
        return 0;
    }
    return size * count;
}

size_t onListingData(char* data, size_t size, size_t count, void* user)
{
    static_cast<Transfer*>(user)->listing.append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t onUploadData(char* buffer, size_t size, size_t count, void* user)
{
    const qint64 read = static_cast<Transfer*>(user)->source->read(buffer, static_cast<qint64>(size * count));
    // 0 at the end of the file tells curl that the upload is complete. A read error is negative
    // and must not be turned into a huge size_t, so it becomes the abort code.
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const std::atomic<bool>* cancel = static_cast<Transfer*>(user)->cancel;
    // A value other than 0 makes curl stop with CURLE_ABORTED_BY_CALLBACK, which transportError
    // reports as cancelled.
    return cancel && cancel->load() ? 1 : 0;
}

FtpResult resultOf(CURLcode code, const Transfer& transfer)
{
    FtpResult result;
    if (code == CURLE_OK)
        return result;
    // A refusal by the server says more than curl's code and goes first. "550 No such file" gives
    // 550 and, from position 4, "No such file". Without a reply toInt gives 0, and the local write
    // error or curl's code decides.
    const int reply = transfer.lastReply.left(3).toInt();
    if (reply >= 400) {
        result.error = FtpError::extendedError;
        result.responseCode = reply;
        result.responseText = QString::fromLatin1(transfer.lastReply.mid(4)).trimmed();
    } else {
        result.error = transfer.writeFailed ? FtpError::writeFault : transportError(code);
    }
    return result;
}

} // namespace

FtpClient::FtpClient(const FtpSettings& settings, const std::atomic<bool>* cancel)
    : m_settings(settings), m_cancel(cancel), m_curl(nullptr)
{
    initCurlOnce();
    // Stays null when curl cannot make a handle; perform then answers with invalidHandle.
    m_curl = curl_easy_init();
}

FtpClient::~FtpClient()
{
    curl_easy_cleanup(handle(m_curl));
}

FtpResult FtpClient::connectTo(const QString& host)
{
    // Checked before disconnect, so an unusable host leaves an existing connection as it is.
    if (!isPlainHost(host))
        return failure(FtpError::invalidParameter);
    disconnect();
    m_host = host;
    Transfer transfer{Transfer::Kind::Login};
    FtpResult result = perform(QString(), transfer);
    // A failed login clears the host again, so later calls are refused instead of trying to log in
    // once more.
    if (!result.ok())
        disconnect();
    return result;
}

FtpResult FtpClient::download(const QString& remoteName, const QString& localPath)
{
    if (!isPlainFileName(remoteName))
        return failure(FtpError::invalidParameter);
    QSaveFile target(localPath);
    // Opened before the server is asked, so a local path that cannot be written costs no transfer.
    if (!target.open(QIODevice::WriteOnly))
        return failure(FtpError::writeFault);
    Transfer transfer{Transfer::Kind::Download};
    transfer.target = &target;
    FtpResult result = perform(remoteName, transfer);
    if (!result.ok()) {
        // The part received so far is thrown away, and a file already at localPath stays.
        target.cancelWriting();
        return result;
    }
    result.fileSize = target.size();
    if (!target.commit())
        return failure(FtpError::writeFault);
    // Read straight after perform, since the handle only describes its latest transfer. curl also
    // gives -1 for an unknown time.
    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(handle(m_curl), CURLINFO_FILETIME_T, &fileTime) == CURLE_OK)
        result.fileTime = static_cast<qint64>(fileTime);
    return result;
}

FtpResult FtpClient::upload(const QString& localPath, const QString& remoteName)
{
    if (!isPlainFileName(remoteName))
        return failure(FtpError::invalidParameter);
    QFile source(localPath);
    // Any failure to open the file is reported as fileNotFound, not only a missing one.
    if (!source.open(QIODevice::ReadOnly))
        return failure(FtpError::fileNotFound);
    Transfer transfer{Transfer::Kind::Upload};
    transfer.source = &source;
    return perform(remoteName, transfer);
}

FtpResult FtpClient::remove(const QString& remoteName)
{
    if (!isPlainFileName(remoteName))
        return failure(FtpError::invalidParameter);
    Transfer transfer{Transfer::Kind::Delete};
    // DELE goes out as a command of its own, so the name stands in it as plain UTF-8 and not
    // percent-encoded as in the address.
    transfer.quote = "DELE " + remoteName.toUtf8();
    return perform(QString(), transfer);
}

FtpResult FtpClient::list()
{
    Transfer transfer{Transfer::Kind::List};
    FtpResult result = perform(QString(), transfer);
    if (!result.ok())
        return result;
    const QStringList lines = QString::fromLatin1(transfer.listing).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (const auto entry = parseListLine(line))
            result.entries.append(*entry);
    }
    // An empty directory is therefore not ok(): the caller gets noMoreFiles although the transfer
    // itself succeeded.
    if (result.entries.isEmpty())
        result.error = FtpError::noMoreFiles;
    return result;
}

void FtpClient::disconnect()
{
    m_host.clear();
    // A fresh handle drops the cached control connection of the previous host.
    curl_easy_cleanup(handle(m_curl));
    m_curl = curl_easy_init();
}

FtpResult FtpClient::perform(const QString& remoteName, Transfer& transfer)
{
    CURL* curl = handle(m_curl);
    if (m_host.isEmpty() || !curl)
        return failure(FtpError::invalidHandle);

    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_host);
    url.setPort(m_settings.port);
    // Without a name the path is just a slash, which curl takes as the login directory and lists
    // unless NOBODY is set. toEncoded then percent-encodes special characters in a name.
    url.setPath(QLatin1Char('/') + remoteName);
    const QByteArray address = url.toEncoded();
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    transfer.cancel = m_cancel;

    // Clears the options of the call before, such as NOBODY or the DELE list, but keeps the open
    // connection. Everything the new call needs has to be set again below.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // Keeps curl from using signals for its timeouts, which do not work well with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-"); // active mode, from the address of the control connection
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_settings.responseTimeoutSeconds));
    // In active mode the server opens the data connection, and this limits the wait for it. The
    // option counts milliseconds, so 30 seconds become 30000.
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_settings.responseTimeoutSeconds) * 1000L);
    // Together with the next option: less than 1 byte per second for the whole response time ends
    // the transfer as a timeout. A slow transfer that keeps moving goes on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.responseTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // curl calls onProgress only while progress is switched on; without this line cancel would
    // have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    curl_slist* quote = nullptr;
    switch (transfer.kind) {
    case Transfer::Kind::Login:
        // No listing is fetched, so the call consists of connecting and logging in.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case Transfer::Kind::Delete:
        quote = curl_slist_append(quote, transfer.quote.constData());
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case Transfer::Kind::Download:
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onDownloadData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        // Makes curl ask for the modification time that download reads afterwards.
        curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
        break;
    case Transfer::Kind::List:
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onListingData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        break;
    case Transfer::Kind::Upload:
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, onUploadData);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.source->size()));
        break;
    }

    const CURLcode code = curl_easy_perform(curl);
    // curl does not copy the list, so it has to live until perform is done. For the kinds without
    // a quote it is null, which this call accepts.
    curl_slist_free_all(quote);
    return resultOf(code, transfer);
}
