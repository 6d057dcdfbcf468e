/*
 * Forwards loopback TCP connections to a target address for tests, through a worker object that
 * lives in a thread of its own. Each TcpProxy method hands its call to the worker with a blocking
 * queued invocation, so the caller waits until the worker's thread has run it; for that reason
 * these methods must not be called from the worker's thread. For each accepted client the worker
 * opens one upstream socket and keeps both in a Pair, and the cut and stall flags change how new
 * clients and arriving bytes are handled until resume(). port() is only usable after start() has
 * returned true.
 */
#include "TcpProxy.h"

#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Lives in the proxy's thread; every slot runs there.
class TcpProxyWorker final : public QObject
{
public:
    TcpProxyWorker(const QString &host, quint16 port)
        : m_host(host)
        , m_port(port)
    {
    }

    quint16 listen()
    {
        // Port 0 lets the system pick a free port; a failed listen returns 0, which start()
        // reports as false.
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, &TcpProxyWorker::accept);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

    void cutAll()
    {
        m_cut = true;
        // Iterates over a copy because drop() removes each pair from m_pairs.
        const QList<Pair *> pairs = m_pairs;
        for (Pair *pair : pairs)
            drop(pair);
    }

    void stall() { m_stalled = true; }

    // Ends a cut or a stall; what a stalled connection received meanwhile
    // goes on now.
    void resume()
    {
        m_cut = false;
        m_stalled = false;
        const QList<Pair *> pairs = m_pairs;
        for (Pair *pair : pairs) {
            // Bytes held back during a stall are already buffered and raise no new readyRead, so
            // both directions are pushed here.
            forward(pair->client, pair->upstream, pair);
            forward(pair->upstream, pair->client, pair);
        }
    }

    void shutdown()
    {
        cutAll();
        if (m_server)
            m_server->close();
    }

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray pending; // client bytes sent before the upstream connected
    };

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            // While cut, a new client is aborted at once, so it sees a reset connection.
            if (m_cut) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto *pair = new Pair;
            pair->client = client;
            // Parented to the worker, so the upstream socket lives in the proxy's thread as well.
            pair->upstream = new QTcpSocket(this);
            m_pairs.append(pair);

            QObject::connect(client, &QTcpSocket::readyRead, this,
                             [this, pair] { forward(pair->client, pair->upstream, pair); });
            QObject::connect(pair->upstream, &QTcpSocket::connected, this, [pair] {
                // Client bytes that came before the upstream connected are sent first, before any
                // later forward.
                if (!pair->pending.isEmpty()) {
                    pair->upstream->write(pair->pending);
                    pair->pending.clear();
                }
            });
            QObject::connect(pair->upstream, &QTcpSocket::readyRead, this,
                             [this, pair] { forward(pair->upstream, pair->client, pair); });
            QObject::connect(client, &QTcpSocket::disconnected, this, [this, pair] { drop(pair); });
            QObject::connect(pair->upstream, &QTcpSocket::disconnected, this, [this, pair] { drop(pair); });
            QObject::connect(pair->upstream, &QTcpSocket::errorOccurred, this, [this, pair] { drop(pair); });

            pair->upstream->connectToHost(m_host, m_port);
        }
    }

    // Hands what arrived on one end to the other; while stalled it stays in
    // the socket's buffer (the peer's bytes are taken, nothing answers).
    void forward(QTcpSocket *from, QTcpSocket *to, Pair *pair)
    {
        // Returning without readAll() leaves the bytes in from's buffer until resume().
        if (m_stalled || !from)
            return;
        const QByteArray bytes = from->readAll();
        // Upstream bytes with no connected client are discarded; client bytes wait in pending
        // until the upstream connects.
        if (to && to->state() == QAbstractSocket::ConnectedState)
            to->write(bytes);
        else if (from == pair->client)
            pair->pending += bytes;
    }

    // Closes both ends at once (a reset, not an orderly close) and forgets
    // the pair.
    void drop(Pair *pair)
    {
        // A failed removeOne() means the pair was dropped already, for example when both of its
        // sockets report disconnected.
        if (!m_pairs.removeOne(pair))
            return;
        for (QTcpSocket *socket : {pair->client.data(), pair->upstream.data()}) {
            if (!socket)
                continue;
            // Disconnecting first keeps abort()'s disconnected signal and any later signal from
            // reaching lambdas that hold the pair deleted below.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        delete pair;
    }

    QString m_host;
    quint16 m_port;
    QTcpServer *m_server = nullptr;
    QList<Pair *> m_pairs;
    bool m_cut = false;
    bool m_stalled = false;
};

TcpProxy::TcpProxy(const QString &targetHost, quint16 targetPort)
{
    // The worker has no parent, so it can be moved; it is deleted in its own thread once that
    // thread finishes.
    m_worker = new TcpProxyWorker(targetHost, targetPort);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("TcpProxy"));
    m_thread.start();
}

TcpProxy::~TcpProxy()
{
    // Connections are dropped and the server closed in the worker's thread before that thread is
    // stopped.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool TcpProxy::start()
{
    quint16 port = 0;
    QMetaObject::invokeMethod(m_worker, [this, &port] { port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

void TcpProxy::cutAll()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->cutAll(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::stall()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stall(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::resume()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->resume(); }, Qt::BlockingQueuedConnection);
}
