#pragma once

#include <QString>
#include <QThread>

class TcpProxyWorker;

// A loopback TCP proxy for tests: forwards every connection made to port()
// to the target address. It runs in its own thread, so it keeps forwarding
// while the test's thread is blocked inside a database call.
// cutAll() drops every forwarded connection at once and refuses new ones
// until resume(): to the program it looks as if the server went away.
// stall() keeps every connection open but forwards nothing either way until
// resume(): to the program it looks as if the server stopped answering.
class TcpProxy final
{
public:
    TcpProxy(const QString &targetHost, quint16 targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // Listens on 127.0.0.1 at a free port; false when that failed.
    bool start();
    quint16 port() const { return m_port; }

    // Both return after the proxy's thread has done it.
    void cutAll();
    void stall();
    void resume();

private:
    QThread m_thread;
    TcpProxyWorker *m_worker = nullptr;
    quint16 m_port = 0;
};
