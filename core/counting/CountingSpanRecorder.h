#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class DatabaseWriter;
class QTimer;

// Keeps tblZaehlzeit up to date for one terminal: a span opens when its link comes online, its
// end moves on once a minute while it stays online and is set when the link goes offline or the
// recorder goes away. So a killed program leaves at most a minute unmarked. Everything goes
// through the writer's queue: the polling thread never waits for it.
class CountingSpanRecorder : public QObject {
    Q_OBJECT

public:
    static constexpr int extendIntervalMs = 60 * 1000;

    // terminalName gives the name the terminal's rows are stored under, asked for at each write.
    CountingSpanRecorder(DatabaseWriter* writer, std::function<QString()> terminalName, QObject* parent = nullptr);
    ~CountingSpanRecorder() override;

    void setOnline(bool online);

private:
    void open();
    void extend();
    void close();

    DatabaseWriter* m_writer;
    std::function<QString()> m_terminalName;
    QTimer* m_timer;
    // The open span: the name it is stored under and when it began; invalid while none is open.
    QString m_terminal;
    QDateTime m_from;
};
