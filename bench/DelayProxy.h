#pragma once

#include <QMap>
#include <QString>
#include <QThread>

class DelayProxyWorker;

// What went through the proxy since it started.
struct ProxyCounts
{
    qint64 connections = 0;
    // Client-to-server bursts: client bytes that follow bytes of the server
    // (or open a connection). Each is one wait for the far side, a round
    // trip; requests sent back to back without waiting share one.
    qint64 roundTrips = 0;
    qint64 bytesUp = 0;
    qint64 bytesDown = 0;
    // Delivered chunks and the sum of their actual delays, to check that the
    // delay held.
    qint64 chunks = 0;
    qint64 delayNsSum = 0;
    // The round trips by the MySQL request that opened them ("query: select
    // id from ...", "execute: insert into ...", "connect", ...).
    QMap<QString, qint64> byRequest;
    // The time the server took to begin its answer, by the same names: from
    // the bytes that hold the request leaving the proxy to the answer's
    // first bytes reaching it.
    QMap<QString, qint64> serverNsByRequest;
};

// A loopback TCP proxy to a MySQL server that stands in for a distant one:
// every chunk read from either side is written to the other side oneWayUs
// microseconds after it was read, in order, and without holding back any
// chunk for the sake of another (latency, not bandwidth). A new connection
// reaches the server one and a half round trips after the client made it,
// so the server's greeting reaches the client two round trips after the
// connect, as the TCP handshake makes it over a real network.
//
// It runs in a thread of its own, so it keeps forwarding while the caller
// is blocked in a database call, and reads the requests as they pass to
// count the round trips.
class DelayProxy final
{
public:
    DelayProxy(const QString &targetHost, quint16 targetPort, qint64 oneWayUs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // Listens on 127.0.0.1 at a free port; false when that failed.
    bool start();
    quint16 port() const { return m_port; }

    ProxyCounts counts() const;

private:
    QThread m_thread;
    DelayProxyWorker *m_worker = nullptr;
    quint16 m_port = 0;
};

// The counts of what passed between two snapshots.
ProxyCounts operator-(const ProxyCounts &after, const ProxyCounts &before);
