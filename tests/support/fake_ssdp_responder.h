#pragma once

// The SSDP side of a renderer for tests in a network namespace: it listens on port 1900 with
// the group 239.255.255.250 joined on an interface and answers the first search with the
// answers it is given, unicast to the searcher. On the Qt loop of the thread that made it.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUdpSocket>

namespace zelv::test {

class FakeSsdpResponder {
public:
    // False when the port or the group cannot be had.
    bool start(const QString& interfaceName, QList<QByteArray> answers);
    // The searcher's address, once a search came.
    const QHostAddress& searcher() const { return m_searcher; }
    const QByteArray& search() const { return m_search; }

    // One answer naming a description.
    static QByteArray answer(const QString& location, const QString& usn);

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_answers;
    QHostAddress m_searcher;
    QByteArray m_search;
};

} // namespace zelv::test
