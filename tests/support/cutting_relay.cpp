/*
 * Forwards each accepted connection to a server on loopback and can end its answer partway through
 * the body. The test arms a cut from its own thread, and relay(), called by the scripted server
 * for each client, uses it up; m_mutex guards the cut settings and the request log they share. A
 * relay reads the head, rewrites it, takes a cut if one is armed, then copies the answer while
 * counting body bytes.
 */
#include "support/cutting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace zelv::test {

// m_server is declared last in the class, so the mutex and the counters exist before its handler
// can run, and it is destroyed before them.
CuttingRelay::CuttingRelay(int targetPort)
    : m_target(targetPort), m_server([this](ScriptedTcpServer&, int client) { relay(client); }) {}

QString CuttingRelay::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void CuttingRelay::cutBodiesAt(int64_t bytes, int answers) {
    std::lock_guard lock(m_mutex);
    m_cutAt = bytes;
    m_cuts = answers;
}

void CuttingRelay::cutAnswersTo(const QString& pathEnd, int64_t bytes, int answers) {
    std::lock_guard lock(m_mutex);
    m_cutPath = pathEnd;
    m_cutPathAt = bytes;
    m_cutPathAnswers = answers;
}

QStringList CuttingRelay::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void CuttingRelay::relay(int client) {
    const std::string head = m_server.readHead(client);
    if (head.empty()) return;
    // One exchange per connection: the keep-alive header goes, "close" takes its place.
    std::string forwarded;
    size_t at = 0;
    while (at < head.size()) {
        const size_t end = head.find("\r\n", at);
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        if (line.size() >= 11 && strncasecmp(line.c_str(), "connection:", 11) == 0) continue;
        forwarded += line + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n";
    std::optional<int64_t> cut;
    {
        std::lock_guard lock(m_mutex);
        // The log keeps the head as the client sent it, with its own Connection header, not the
        // rewritten one. It is written before the upstream connect, so a request that reaches no
        // server is logged too and still uses up a cut.
        m_requests.append(QString::fromStdString(head));
        if (m_cuts > 0) {
            --m_cuts;
            cut = m_cutAt;
        }
        const QString requestLine = QString::fromStdString(head.substr(0, head.find("\r\n")));
        const QString path = requestLine.section(u' ', 1, 1).section(u'?', 0, 0);
        // A path cut wins over a general one, yet both counters go down when both apply. The query
        // is already off, so "/a.mp4?x=1" matches the ending "a.mp4".
        if (!m_cutPath.isEmpty() && path.endsWith(m_cutPath)) {
            cut = m_cutPathAt;
            if (--m_cutPathAnswers <= 0) m_cutPath.clear();
        }
    }
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(m_target));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !m_server.writeAll(upstream, forwarded)) {
        ::close(upstream);
        return;
    }
    std::string answerHead;
    bool inBody = false;
    int64_t body = 0;
    char buffer[16384];
    while (!m_server.stopping()) {
        // The 20 ms poll lets the loop see a stopping server while upstream is silent.
        pollfd p{upstream, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0) break;
        if (ready == 0) continue;
        const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        std::string_view chunk(buffer, size_t(n));
        if (!inBody) {
            answerHead.append(chunk);
            const size_t end = answerHead.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (!m_server.writeAll(client, chunk)) break;
                continue;
            }
            inBody = true;
            // The blank line may come in a later chunk than the start of the head. With 150 bytes
            // already passed on and a chunk of 250, a head of 200 bytes leaves 400 - 200 = 200
            // body bytes, so the first 50 of this chunk are still head.
            const size_t bodyInChunk = answerHead.size() - (end + 4);
            if (!m_server.writeAll(client, chunk.substr(0, chunk.size() - bodyInChunk))) break;
            chunk = chunk.substr(chunk.size() - bodyInChunk);
        }
        // With a cut at 1000 and 900 bytes sent, a chunk of 300 is trimmed to 100. A cut at 0
        // sends the head alone, and a body shorter than the cut passes whole.
        if (cut && body + int64_t(chunk.size()) >= *cut) {
            m_server.writeAll(client, chunk.substr(0, size_t(*cut - body)));
            break;
        }
        body += int64_t(chunk.size());
        if (!m_server.writeAll(client, chunk)) break;
    }
    ::close(upstream);
}

} // namespace zelv::test
