// A tiny HTTP server on 127.0.0.1 for the window tests: answers every request with a small page
// naming the requested path, counts the requests, and can hold its answers back. As the
// application's proxy (AsProxy) it stands for the network: the engine sends it the requests for
// other machines (NetworkUrl), and goes to this machine's addresses directly.
#pragma once

#include <QHash>
#include <QNetworkProxy>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace korvane::test {

class PageServer : public QObject {
public:
    // Listens on 127.0.0.1, or on `address` (QHostAddress::Any: every address of this machine).
    explicit PageServer(const QHostAddress& address = QHostAddress::LocalHost) {
        // Not through the application's proxy, which AsProxy may have set.
        m_server.setProxy(QNetworkProxy::NoProxy);
        m_server.listen(address);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    quint16 Port() const { return m_server.serverPort(); }
    // An address of a machine of the network (TEST-NET-3, never this machine's), reached
    // through this server while an AsProxy lives.
    static QString NetworkUrl(const QString& path) { return QStringLiteral("http://203.0.113.7") + path; }
    // This server as the application's proxy, which the engine follows, while it lives.
    struct AsProxy {
        explicit AsProxy(const PageServer& server) : old(QNetworkProxy::applicationProxy()) {
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.Port()));
        }
        ~AsProxy() { QNetworkProxy::setApplicationProxy(old); }
        QNetworkProxy old;
    };
    // Answers every request held back, and no longer holds.
    void Release() {
        holding = false;
        for (auto& [s, path] : held) Answer(s, path);
        held.clear();
    }

    int requests = 0;     // requests for pages (the browser's icon requests not counted)
    QByteArray redirect;  // where a path starting with "/redirect" is sent (302), when set
    bool holding = false; // while true, answers wait in `held` until Release
    QList<QPair<QTcpSocket*, QByteArray>> held;

private:
    void Read(QTcpSocket* s) {
        m_buffer[s] += s->readAll();
        if (!m_buffer[s].contains("\r\n\r\n")) return;
        QByteArray path = m_buffer[s].split(' ').value(1);
        // A proxy's request names the whole address: its path is what follows the host.
        if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
        m_buffer.remove(s);
        if (path.startsWith("/favicon")) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        ++requests;
        if (!redirect.isEmpty() && path.startsWith("/redirect")) {
            s->write("HTTP/1.1 302 Found\r\nLocation: " + redirect + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        // A path starting with "/held" is never answered, so its load stays in progress.
        if (path.startsWith("/held")) return;
        if (holding) held.append({s, path});
        else Answer(s, path);
    }
    static void Answer(QTcpSocket* s, const QByteArray& path) {
        const QByteArray body = "<html><head><title>" + path + "</title></head><body>page " + path + "</body></html>";
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffer;
};

}  // namespace korvane::test
