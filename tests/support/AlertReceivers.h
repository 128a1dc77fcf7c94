#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

// A real SMTP server (aiosmtpd) and an HTTP receiver for webhooks on loopback, recording what
// reaches them. Stopped when the object goes.
class AlertReceivers {
public:
    struct Options {
        QString user; // the SMTP login it requires; none when empty
        QString password;
        bool starttls = false; // requires STARTTLS with a certificate of its own (caFile())
        int httpStatus = 200;
        int smtpPort = 0; // 0: free ports
        int httpPort = 0;
    };
    struct Mail {
        QString from;
        QStringList to;
        QString user;
        bool tls = false;
        QString subject;
        QString body;
    };
    struct Hook {
        QString authorization;
        QString contentType;
        QJsonObject body;
    };

    AlertReceivers();
    ~AlertReceivers();
    AlertReceivers(const AlertReceivers&) = delete;
    AlertReceivers& operator=(const AlertReceivers&) = delete;

    // Starts (or restarts, keeping what was received) both; false when they did not come up.
    bool start(const Options& options);
    void stop();
    int smtpPort() const { return m_smtpPort; }
    int httpPort() const { return m_httpPort; }
    QString webhookUrl() const;
    QString caFile() const;

    QVector<Mail> mails() const;
    QVector<Hook> hooks() const;

private:
    QVector<QJsonObject> entries(const QString& kind) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_smtpPort = 0;
    int m_httpPort = 0;
};
