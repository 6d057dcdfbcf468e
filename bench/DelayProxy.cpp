#include "DelayProxy.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 WakeEarlyNs = 2 * NsPerMs;

// MySQL client commands (the first byte of a request packet).
constexpr quint8 ComQuit = 0x01;
constexpr quint8 ComInitDb = 0x02;
constexpr quint8 ComQuery = 0x03;
constexpr quint8 ComPing = 0x0e;
constexpr quint8 ComStmtPrepare = 0x16;
constexpr quint8 ComStmtExecute = 0x17;
constexpr quint8 ComStmtSendLongData = 0x18;
constexpr quint8 ComStmtClose = 0x19;
constexpr quint8 ComStmtReset = 0x1a;
constexpr quint8 ComStmtFetch = 0x1c;

// How much of each packet is kept: the command byte and the start of the
// statement text, enough to name it.
constexpr int HeadBytes = 256;

quint32 le32(const QByteArray &bytes, int at)
{
    if (bytes.size() < at + 4)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// A short name of a statement: its verb and the tables it reads or writes,
// "select: sys_user, tenant_info", "insert: work_point_data", marked
// "(union)" when it is a UNION ALL of many SELECTs; a statement without a
// table by its text, "set names utf8mb4".
QString statementName(const QByteArray &head)
{
    const QString text = QString::fromUtf8(head.mid(1)).simplified().toLower();
    static const QRegularExpression tableAfter(QStringLiteral("\\b(?:from|into|join|update)\\s+`?([a-z0-9_]+)"));
    QStringList tables;
    for (auto it = tableAfter.globalMatch(text); it.hasNext();) {
        const QString table = it.next().captured(1);
        if (table != QLatin1String("dual") && !tables.contains(table))
            tables << table;
    }
    if (tables.isEmpty())
        return text.size() > 40 ? text.left(37) + QStringLiteral("...") : text;
    QString name = text.section(QLatin1Char(' '), 0, 0) + QStringLiteral(": ") + tables.join(QStringLiteral(", "));
    if (text.contains(QLatin1String(" union all ")))
        name += QStringLiteral(" (union)");
    return name;
}

// Follows the packets of one direction of a MySQL connection as its bytes
// pass: 3 bytes length, 1 byte sequence number, then the payload. Keeps the
// first HeadBytes of each payload and skips the rest.
class PacketReader
{
public:
    template<typename OnPacket>
    void feed(const QByteArray &bytes, OnPacket onPacket)
    {
        int i = 0;
        const int size = int(bytes.size());
        while (i < size) {
            if (!m_inPacket) {
                const int take = qMin(4 - int(m_header.size()), size - i);
                m_header.append(bytes.constData() + i, take);
                i += take;
                if (m_header.size() < 4)
                    break;
                const auto *h = reinterpret_cast<const unsigned char *>(m_header.constData());
                m_remaining = int(h[0]) | int(h[1]) << 8 | int(h[2]) << 16;
                m_seq = h[3];
                m_header.clear();
                m_head.clear();
                m_reported = false;
                m_inPacket = true;
            }
            const int take = qMin(m_remaining, size - i);
            if (!m_reported)
                m_head.append(bytes.constData() + i, qMin(take, HeadBytes - int(m_head.size())));
            m_remaining -= take;
            i += take;
            if (!m_reported && (m_head.size() >= HeadBytes || m_remaining == 0)) {
                m_reported = true;
                onPacket(m_seq, m_head);
            }
            if (m_remaining == 0)
                m_inPacket = false;
        }
    }

private:
    QByteArray m_header;
    QByteArray m_head;
    int m_remaining = 0;
    quint8 m_seq = 0;
    bool m_inPacket = false;
    bool m_reported = false;
};

struct Chunk
{
    qint64 readNs = 0;
    qint64 dueNs = 0;
    QByteArray bytes;
    bool end = false;        // the sending side closed: close the receiving side
    bool asks = false;       // holds the request the client then waits for
};

// One direction of a forwarded connection.
struct Pipe
{
    QPointer<QTcpSocket> to;
    bool ready = false; // `to` is connected
    bool ended = false; // the end was passed on
    std::deque<Chunk> queue;
    QTimer *timer = nullptr;
};

} // namespace

// Lives in the proxy's thread; everything below runs there.
class DelayProxyWorker final : public QObject
{
public:
    DelayProxyWorker(const QString &host, quint16 port, qint64 oneWayUs)
        : m_host(host)
        , m_port(port)
        , m_delayNs(oneWayUs * 1000)
    {
    }

    quint16 listen()
    {
        m_clock.start();
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

    void shutdown()
    {
        const QList<Link *> links = m_links;
        for (Link *link : links)
            drop(link);
        if (m_server)
            m_server->close();
    }

    ProxyCounts counts() const { return m_counts; }

private:
    struct Link : QObject
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        Pipe up;   // client -> server
        Pipe down; // server -> client
        PacketReader requests;
        PacketReader answers;
        bool serverSpokeLast = true; // the server speaks first (its greeting)
        bool burstNamed = true;
        QString burstName;   // the request the client waits for
        bool askedNow = false; // that request is in the chunk being read
        qint64 sentNs = -1;  // when the chunk holding it left for the server
        QHash<quint32, QString> statements; // prepared statement id -> its name
        QString preparing;                  // a prepare awaits its statement id
        bool everConnected = false;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            auto *link = new Link;
            link->setParent(this);
            client->setParent(link);
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            link->client = client;
            link->server = new QTcpSocket(link);
            link->up.to = link->server;
            link->down.to = client;
            link->down.ready = true;
            for (Pipe *pipe : {&link->up, &link->down}) {
                pipe->timer = new QTimer(link);
                pipe->timer->setSingleShot(true);
                pipe->timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(pipe->timer, &QTimer::timeout, link, [this, link, pipe] { pump(link, *pipe); });
            }
            m_links.append(link);
            ++m_counts.connections;

            QObject::connect(client, &QTcpSocket::readyRead, link, [this, link] { fromClient(link); });
            QObject::connect(client, &QTcpSocket::disconnected, link, [this, link] {
                fromClient(link);
                enqueue(link, link->up, {}, true, false);
            });
            QObject::connect(link->server, &QTcpSocket::connected, link, [this, link] {
                link->everConnected = true;
                link->server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                link->up.ready = true;
                pump(link, link->up);
            });
            QObject::connect(link->server, &QTcpSocket::readyRead, link, [this, link] { fromServer(link); });
            QObject::connect(link->server, &QTcpSocket::disconnected, link, [this, link] {
                fromServer(link);
                enqueue(link, link->down, {}, true, false);
            });
            QObject::connect(link->server, &QTcpSocket::errorOccurred, link, [this, link] {
                if (!link->everConnected)
                    drop(link);
            });

            // The server sees the connection when the client's part of the
            // TCP handshake would reach it.
            const qint64 handshakeMs = 3 * m_delayNs / NsPerMs;
            QTimer::singleShot(int(handshakeMs), Qt::PreciseTimer, link,
                               [this, link] { link->server->connectToHost(m_host, m_port); });
        }
    }

    void fromClient(Link *link)
    {
        const QByteArray bytes = link->client->readAll();
        if (bytes.isEmpty())
            return;
        m_counts.bytesUp += bytes.size();
        if (link->serverSpokeLast) {
            link->serverSpokeLast = false;
            link->burstNamed = false;
            link->burstName.clear();
            link->sentNs = -1;
        }
        link->requests.feed(bytes, [this, link](quint8 seq, const QByteArray &head) { request(link, seq, head); });
        // A burst may begin with requests that get no answer (a statement
        // closed); the wait begins with the request that does.
        const bool asks = link->askedNow;
        link->askedNow = false;
        enqueue(link, link->up, bytes, false, asks);
    }

    void fromServer(Link *link)
    {
        const QByteArray bytes = link->server->readAll();
        if (bytes.isEmpty())
            return;
        m_counts.bytesDown += bytes.size();
        if (!link->serverSpokeLast && !link->burstName.isEmpty() && link->sentNs >= 0)
            m_counts.serverNsByRequest[link->burstName] += m_clock.nsecsElapsed() - link->sentNs;
        link->burstName.clear();
        link->serverSpokeLast = true;
        link->answers.feed(bytes, [link](quint8, const QByteArray &head) {
            // The first packet after a prepare: OK (0x00) and the id.
            if (link->preparing.isEmpty())
                return;
            if (!head.isEmpty() && quint8(head.at(0)) == 0x00 && head.size() >= 5)
                link->statements.insert(le32(head, 1), link->preparing);
            link->preparing.clear();
        });
        enqueue(link, link->down, bytes, false, false);
    }

    // A request packet of the client. The first one of a burst that waits
    // for an answer names the round trip.
    void request(Link *link, quint8 seq, const QByteArray &head)
    {
        if (link->burstNamed)
            return;
        QString name;
        if (seq != 0) {
            name = QStringLiteral("connect: authentication");
        } else if (head.isEmpty()) {
            return;
        } else {
            const quint8 command = quint8(head.at(0));
            const QString statement = link->statements.value(le32(head, 1), QStringLiteral("?"));
            switch (command) {
            case ComQuit:
            case ComStmtClose:
            case ComStmtSendLongData:
                return; // no answer: the client does not wait
            case ComQuery:
                name = QStringLiteral("query: ") + statementName(head);
                break;
            case ComStmtPrepare:
                name = QStringLiteral("prepare: ") + statementName(head);
                link->preparing = statementName(head);
                break;
            case ComStmtExecute:
                name = QStringLiteral("execute: ") + statement;
                break;
            case ComStmtReset:
                name = QStringLiteral("reset: ") + statement;
                break;
            case ComStmtFetch:
                name = QStringLiteral("fetch: ") + statement;
                break;
            case ComPing:
                name = QStringLiteral("ping");
                break;
            case ComInitDb:
                name = QStringLiteral("init db");
                break;
            default:
                name = QStringLiteral("command 0x%1").arg(command, 2, 16, QLatin1Char('0'));
                break;
            }
        }
        link->burstNamed = true;
        link->burstName = name;
        link->askedNow = true;
        ++m_counts.roundTrips;
        ++m_counts.byRequest[name];
    }

    void enqueue(Link *link, Pipe &pipe, const QByteArray &bytes, bool end, bool asks)
    {
        if (pipe.ended)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        pipe.queue.push_back(Chunk{now, now + m_delayNs, bytes, end, asks});
        if (pipe.queue.size() == 1)
            pump(link, pipe);
    }

    // Writes every chunk that is due, in order; waits for the next one.
    void pump(Link *link, Pipe &pipe)
    {
        while (!pipe.queue.empty()) {
            Chunk &chunk = pipe.queue.front();
            const qint64 wait = chunk.dueNs - m_clock.nsecsElapsed();
            if (wait > 0) {
                if (wait > WakeEarlyNs) {
                    // Timers count whole milliseconds and often fire late:
                    // wake a little early and sleep the rest. The sleep
                    // holds the proxy's thread for at most WakeEarlyNs; with
                    // one request or answer under way at a time, as MySQL
                    // speaks, nothing else is waiting then.
                    if (!pipe.timer->isActive())
                        pipe.timer->start(int((wait - WakeEarlyNs) / NsPerMs));
                    return;
                }
                QThread::usleep(static_cast<unsigned long>((wait + 999) / 1000));
                continue;
            }
            if (!pipe.ready || !pipe.to)
                return; // pumped again when the server is connected
            if (chunk.end) {
                pipe.ended = true;
                pipe.queue.clear();
                pipe.to->disconnectFromHost();
                if (link->up.ended && link->down.ended)
                    drop(link);
                return;
            }
            if (pipe.to->state() == QAbstractSocket::ConnectedState) {
                pipe.to->write(chunk.bytes);
                pipe.to->flush();
            }
            if (chunk.asks)
                link->sentNs = m_clock.nsecsElapsed();
            ++m_counts.chunks;
            m_counts.delayNsSum += m_clock.nsecsElapsed() - chunk.readNs;
            pipe.queue.pop_front();
        }
    }

    void drop(Link *link)
    {
        if (!m_links.removeOne(link))
            return;
        for (QTcpSocket *socket : {link->client, link->server}) {
            socket->disconnect(link);
            socket->abort();
        }
        link->up.timer->stop();
        link->down.timer->stop();
        link->deleteLater();
    }

    QString m_host;
    quint16 m_port;
    qint64 m_delayNs;
    QElapsedTimer m_clock;
    QTcpServer *m_server = nullptr;
    QList<Link *> m_links;
    ProxyCounts m_counts;
};

DelayProxy::DelayProxy(const QString &targetHost, quint16 targetPort, qint64 oneWayUs)
{
    m_worker = new DelayProxyWorker(targetHost, targetPort, oneWayUs);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("DelayProxy"));
    m_thread.start();
}

DelayProxy::~DelayProxy()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool DelayProxy::start()
{
    quint16 port = 0;
    QMetaObject::invokeMethod(m_worker, [this, &port] { port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

ProxyCounts DelayProxy::counts() const
{
    ProxyCounts counts;
    QMetaObject::invokeMethod(m_worker, [this, &counts] { counts = m_worker->counts(); },
                              Qt::BlockingQueuedConnection);
    return counts;
}

ProxyCounts operator-(const ProxyCounts &after, const ProxyCounts &before)
{
    ProxyCounts d;
    d.connections = after.connections - before.connections;
    d.roundTrips = after.roundTrips - before.roundTrips;
    d.bytesUp = after.bytesUp - before.bytesUp;
    d.bytesDown = after.bytesDown - before.bytesDown;
    d.chunks = after.chunks - before.chunks;
    d.delayNsSum = after.delayNsSum - before.delayNsSum;
    for (auto it = after.byRequest.cbegin(); it != after.byRequest.cend(); ++it) {
        const qint64 n = it.value() - before.byRequest.value(it.key());
        if (n != 0)
            d.byRequest.insert(it.key(), n);
    }
    for (auto it = after.serverNsByRequest.cbegin(); it != after.serverNsByRequest.cend(); ++it) {
        const qint64 ns = it.value() - before.serverNsByRequest.value(it.key());
        if (ns != 0)
            d.serverNsByRequest.insert(it.key(), ns);
    }
    return d;
}
