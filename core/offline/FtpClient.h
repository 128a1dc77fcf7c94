#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

// FTP to a counting terminal: active mode, binary transfers, plain file names in the login
// directory. Blocking calls; FtpSession runs them off the user-interface thread.

struct FtpSettings {
    QString user = QStringLiteral("orvane");
    QString password = QStringLiteral("qoj");
    int port = 21;
    int connectTimeoutSeconds = 10;
    // Longest wait for a server reply, and for a transfer that moves no data at all.
    int responseTimeoutSeconds = 30;
};

// User, password and port from einstellung.ini; a value that is missing or unusable gives the default.
FtpSettings loadFtpSettings(const QString& iniFile);

// Error numbers of the layer. The server's own refusals all come as extendedError, with the
// reply code and text in the result.
namespace FtpError {
constexpr int none = 0;
constexpr int fileNotFound = 2;      // the local file to upload is missing
constexpr int invalidHandle = 6;     // no connection
constexpr int noMoreFiles = 18;      // the listing holds no entry
constexpr int writeFault = 29;       // the local file could not be written
constexpr int invalidParameter = 87; // an address or file name that cannot be used
constexpr int timeout = 12002;
constexpr int extendedError = 12003;
constexpr int internalError = 12004;
constexpr int nameNotResolved = 12007;
constexpr int cancelled = 12017;
constexpr int cannotConnect = 12029;
constexpr int connectionAborted = 12030;
} // namespace FtpError

struct FtpEntry {
    QString name;
    quint64 size = 0;
};

struct FtpResult {
    int error = FtpError::none;
    int responseCode = 0; // the server's last reply, when it sent one
    QString responseText; // that reply without its code
    QList<FtpEntry> entries;
    // A download's remote modification time (seconds since the epoch, -1 when the server gave
    // none) and its size: together they tell one version of a file from another.
    qint64 fileTime = -1;
    qint64 fileSize = 0;
    bool ok() const { return error == FtpError::none; }
};

// One line of a directory listing (Unix "ls -l" or DOS style); a line of neither form is
// taken as a name without size.
std::optional<FtpEntry> parseListLine(const QString& line);

class FtpClient {
public:
    // cancel may be null; when it turns true a running call ends soon with FtpError::cancelled.
    FtpClient(const FtpSettings& settings, const std::atomic<bool>* cancel);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in; the connection is kept for the calls that follow.
    FtpResult connectTo(const QString& host);
    // Replaces localPath only when the whole file arrived.
    FtpResult download(const QString& remoteName, const QString& localPath);
    FtpResult upload(const QString& localPath, const QString& remoteName);
    FtpResult remove(const QString& remoteName);
    FtpResult list();
    void disconnect();

    // What one call sends and receives; defined beside the callbacks that fill it.
    struct Transfer;

private:
    FtpResult perform(const QString& remoteName, Transfer& transfer);

    FtpSettings m_settings;
    const std::atomic<bool>* m_cancel;
    void* m_curl;
    QString m_host;
};
