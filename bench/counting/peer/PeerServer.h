#pragma once

#include "bench/counting/peer/DoorTimeline.h"
#include "bench/counting/peer/RunRecord.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The terminals' side on one thread: listens on both ports of every terminal's address, answers
// each "T" at once with the timeline's input byte, reads the flash commands and tells the record
// about all of it.
class PeerServer {
public:
    PeerServer(const std::string& firstAddress, int terminals, const DoorTimeline& timeline, RunRecord& record);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // False with a message on standard error when an address or port is taken.
    bool listen();
    // An FTP port on every third terminal that accepts and never greets; the others refuse.
    bool listenMuteFtp(uint16_t port);
    // Serves until untilUs on the steady clock.
    void serveUntil(int64_t untilUs);
    // Closes every terminal connection, as a network blip would.
    void dropConnections();
    // Terminals with both connections open again since the last drop.
    int terminalsBack() const;

private:
    enum class Kind { None, InputListener, OtherListener, MuteListener, InputStream, OtherStream, MuteStream };

    bool listenAt(int terminal, uint16_t port, Kind kind);
    struct Socket {
        Kind kind = Kind::None;
        int terminal = 0;
        bool inFlash = false;
    };

    Socket& socketAt(int fd);
    void watch(int fd, Kind kind, int terminal);
    void drop(int fd);
    void accept(int listener);
    void readFrom(int fd);
    void serveBytes(int fd, const char* bytes, ssize_t count, int64_t arrivedUs);
    void answerPoll(int fd, int terminal, int64_t arrivedUs);

    std::string m_firstAddress;
    int m_terminals;
    const DoorTimeline& m_timeline;
    RunRecord& m_record;
    int m_epoll = -1;
    std::vector<Socket> m_sockets;
    std::vector<uint8_t> m_answered;
    std::vector<uint8_t> m_connectedSinceDrop; // bit 0: input port, bit 1: the other port
};
