#pragma once
// RTU over TCP: the gateway's second way in. Serial device servers on plant networks pass
// RTU frames, CRC included, over TCP connections; this listener takes them on a TCP port
// of its own and relays each as the serial gateway relays the frames of its line, to the
// program's own Modbus TCP server on 127.0.0.1, answering with a fresh CRC.
//
// A TCP stream has no silence between frames, so each request is cut by the length its
// function code gives it (a code without a fixed layout takes the bytes at hand). A frame
// whose CRC is wrong is dropped with everything received after it, so that the stream
// starts afresh with the master's next request. Every connection runs on its own thread
// with its own client to the server, so masters on different connections never wait for
// each other; frames on one connection are relayed one after the other.
#include "common/net/TcpServer.h"
#include "common/serial/ComSettings.h"
#include "modbus/gateway/LineAnswer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

/// How a run of RTU over TCP frames its requests and misbehaves on purpose.
struct TRtuTcpLine {
    TLineMode Mode = TLineMode::Rtu;
    double BadCheckPercent = 0; ///< share of answers sent with a wrong CRC or LRC
    TBadCheckEvent OnBadCheck {}; ///< raised after each of them, on the connection's thread
};

class TRtuTcpGateway {
public:
    /// Time limits of each connection's client to the server, as the serial gateway's.
    static constexpr std::chrono::milliseconds ConnectTimeout { 5000 };
    static constexpr std::chrono::milliseconds ReadTimeout { 2000 };

    TRtuTcpGateway();
    /// Stops.
    ~TRtuTcpGateway();
    TRtuTcpGateway(const TRtuTcpGateway&) = delete;
    TRtuTcpGateway& operator=(const TRtuTcpGateway&) = delete;

    /// Listens on ListenPort and relays to 127.0.0.1:ServerPort, waiting ExtraReadTime
    /// beyond the read limit for each answer (a server that delays its answers on purpose);
    /// throws ESocketError when the port cannot be opened.
    void Start(
        uint16_t ListenPort, uint16_t ServerPort, std::chrono::milliseconds ExtraReadTime = {}, TRtuTcpLine Line = {});
    /// Answers sent with a wrong check since the last Start.
    uint64_t BadChecks() const { return BadCheckCount->load(); }
    /// Closes the port and every connection, calling WhileWaiting again and again until
    /// their threads have ended (a relay in flight may wait for the caller's thread).
    void Stop(const std::function<void()>& WhileWaiting = {});
    /// Whether it listens.
    bool Active() const;
    /// The port listened on (the system's pick for 0).
    uint16_t BoundPort() const;

private:
    class TServer;
    struct TSession;
    /// Where the sessions of a run relay to; written only while no listener runs.
    struct TTarget {
        uint16_t Port = 0;
        std::chrono::milliseconds ReadTimeout = TRtuTcpGateway::ReadTimeout;
        TRtuTcpLine Line {};
    };
    std::unique_ptr<TServer> Server;
    std::shared_ptr<TTarget> Target;
    std::shared_ptr<std::atomic<uint64_t>> BadCheckCount = std::make_shared<std::atomic<uint64_t>>(0);
};
