// A tiny HTTP server on 127.0.0.1 for the window tests: answers every request with a small page
// naming the requested path, counts the requests, and can hold its answers back.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace korvane::test {

class PageServer : public QObject {
public:
    PageServer() {
        m_server.listen(QHostAddress::LocalHost);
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
    // Answers every request held back, and no longer holds.
    void Release() {
        holding = false;
        for (auto& [s, path] : held) Answer(s, path);
        held.clear();
    }

    int requests = 0;     // requests for pages (the browser's icon requests not counted)
    bool holding = false; // while true, answers wait in `held` until Release
    QList<QPair<QTcpSocket*, QByteArray>> held;

private:
    void Read(QTcpSocket* s) {
        m_buffer[s] += s->readAll();
        if (!m_buffer[s].contains("\r\n\r\n")) return;
        const QByteArray path = m_buffer[s].split(' ').value(1);
        m_buffer.remove(s);
        if (path.startsWith("/favicon")) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        ++requests;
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
