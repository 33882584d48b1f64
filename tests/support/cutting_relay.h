#pragma once

// A relay on 127.0.0.1 in front of a local server (nginx) that breaks off answers on demand, as
// a dropped mobile link does. Each connection carries one exchange: the request goes through as
// sent but with "Connection: close", and the answer comes back byte for byte, except that an
// armed cut closes the connection after that many bytes of the body.

#include "support/test_servers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace zelv::test {

class CuttingRelay {
public:
    explicit CuttingRelay(int targetPort);

    int port() const { return m_server.port(); }
    // "http://127.0.0.1:<port><path>".
    QString url(const QString& path) const;
    // The next answer stops after this many bytes of its body (once).
    void cutNextBodyAt(int64_t bytes) { cutBodiesAt(bytes, 1); }
    // The next answers, that many of them, each stop after this many bytes of their body.
    void cutBodiesAt(int64_t bytes, int answers);
    // The next answer to a request whose path ends with this stops after that many body bytes.
    void cutNextAnswerTo(const QString& pathEnd, int64_t bytes) { cutAnswersTo(pathEnd, bytes, 1); }
    // The next answers to that path, that many of them, each stop there.
    void cutAnswersTo(const QString& pathEnd, int64_t bytes, int answers);
    // The request heads seen so far, in order.
    QStringList requests() const;

private:
    void relay(int client);

    int m_target;
    mutable std::mutex m_mutex;
    int64_t m_cutAt = 0;
    int m_cuts = 0;
    QString m_cutPath;
    int64_t m_cutPathAt = 0;
    int m_cutPathAnswers = 0;
    QStringList m_requests;
    ScriptedTcpServer m_server;
};

} // namespace zelv::test
