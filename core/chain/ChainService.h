#pragma once

#include <QObject>
#include <memory>

class ChainReader;
class ChainServer;
class QThread;
class SystemdNotifier;

// tallero-zentrale without its command line: reads the settings of the program directory, starts
// the reader's thread and the HTTP face, tells systemd it is ready; stops them again.
class ChainService : public QObject {
    Q_OBJECT

public:
    enum ExitCode { Done = 0, Failed = 1 };

    explicit ChainService(QObject* parent = nullptr);
    ~ChainService() override;

    // Done, or Failed after the reason went to error.log and standard error.
    ExitCode start();
    void stop();

private:
    std::unique_ptr<ChainReader> m_reader;
    std::unique_ptr<ChainServer> m_server;
    QThread* m_thread = nullptr;
    SystemdNotifier* m_systemd;
};
