/*
 * Runs tinyproxy, microsocks or nginx as child processes on a loopback port and ties their life to
 * a C++ object. A derived constructor passes launch() a function that builds the arguments, and
 * for tinyproxy and nginx also writes the config, for a given port. launch() picks a port, starts
 * the program and polls until that very process listens there, trying again with another port if
 * it does not. Config, logs and served files share the object's temporary folder, which is removed
 * after the process has been stopped.
 */
#include "proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zelv::test {

// Lets the kernel choose by binding, reads the choice back and closes the socket so that another
// program can bind it. Nothing reserves the port after that, so callers must cope with losing it.
int pickFreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so sin_port is 0, which asks the kernel for any free port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// On loopback a port without a listener refuses at once, so this suits a polling loop. A success
// is a real connection, closed without sending anything, and the server sees it as such.
bool canConnect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

namespace {

// True when the process holds the socket listening on 127.0.0.1:port: a port picked here may
// meanwhile be bound by another test process, and its answer must not count as the program's.
bool listensOn(qint64 pid, int port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return true; // nothing to tell them apart by
    // On 127.0.0.1 or on every address.
    const QByteArray suffix = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The table's columns are padded with spaces; simplified() reduces them to single ones so
        // that the field numbers hold.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && (f[1] == "0100007F" + suffix || f[1] == "00000000" + suffix) && f[3] == "0A")
            inode = f[9];
    }
    if (inode.isEmpty()) return false;
    // A socket's entry in /proc/<pid>/fd is a link whose text is "socket:[inode]", which ties the
    // table row to a process.
    const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // These links point to no real file, and Qt lists broken links only with QDir::System.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        char target[128] = {};
        // readlink() adds no terminating zero, so the text is built from the returned length.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLatin1(target, int(n)) == socket) return true;
    }
    return false;
}

} // namespace

// Asks with SIGTERM first and kills only after 5 seconds. The body runs before the members are
// destroyed, so the temporary folder is still there while the program shuts down.
ProxyServer::~ProxyServer() {
    if (!m_process) return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool ProxyServer::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

// Calls arguments once per attempt with a new port, so a config written by it is replaced each
// time. m_process and m_port are set only on success; after a false the object owns no process.
bool ProxyServer::launch(const QString& program, const std::function<QStringList(int)>& arguments) {
    // A port picked here may be taken before the program binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = pickFreeLoopbackPort();
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Both output streams go to a file, so a talkative program cannot block on a pipe that
        // nobody reads.
        process->setStandardOutputFile(m_dir.filePath(QStringLiteral("output.log")));
        process->start(program, arguments(port));
        if (!process->waitForStarted(5000)) continue;
        // Polls the port until the program answers on it; its start-up time is not assumed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && process->state() == QProcess::Running) {
            // The cheap connection test comes first, and /proc is searched only once something
            // answers. The listening socket must be held by the started pid itself, so a program
            // that forks into the background would not be recognised.
            if (canConnect(port) && listensOn(process->processId(), port)) {
                m_process = std::move(process);
                m_port = port;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        process->kill();
        // Waits for the end, so that the failed process no longer uses the folder when the next
        // attempt rewrites its files.
        process->waitForFinished(5000);
    }
    return false;
}

bool TinyproxyServer::isInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty();
}

TinyproxyServer::TinyproxyServer(std::optional<ProxyLogin> login) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    // The lambda captures locals by reference, which works because launch() calls it only before
    // returning.
    const bool ok = launch(program, [&](int port) {
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QString text = QStringLiteral("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nDisableViaHeader Yes\n"
                                      "LogFile \"%2\"\nPidFile \"%3\"\nMaxClients 100\n")
                           .arg(port)
                           .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")),
                                m_dir.filePath(QStringLiteral("tinyproxy.pid")));
        // Without a login the line is left out, and tinyproxy then asks for none.
        if (login) text += QStringLiteral("BasicAuth %1 %2\n").arg(login->user, login->password);
        file.write(text.toUtf8());
        file.close();
        // -d keeps tinyproxy in the foreground, so the pid QProcess knows is the one that listens.
        return QStringList{QStringLiteral("-d"), QStringLiteral("-c"), config};
    });
    // The base class is already complete here, so its destructor still runs and the temporary
    // folder is removed.
    if (!ok) throw std::runtime_error("tinyproxy did not start");
}

QString TinyproxyServer::log() const {
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

bool MicrosocksServer::isInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("microsocks")).isEmpty();
}

MicrosocksServer::MicrosocksServer(std::optional<ProxyLogin> login) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("microsocks"));
    // microsocks is set up by its command line alone, so no config file is written.
    const bool ok = launch(program, [&](int port) {
        QStringList args{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port)};
        if (login) args << QStringLiteral("-u") << login->user << QStringLiteral("-P") << login->password;
        return args;
    });
    if (!ok) throw std::runtime_error("microsocks did not start");
}

namespace {
// Debian puts nginx in /usr/sbin, which is often missing from an ordinary user's PATH, hence the
// second search.
QString nginxProgram() {
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return program;
}
} // namespace

bool NginxServer::isInstalled() {
    return !nginxProgram().isEmpty();
}

NginxServer::NginxServer(const QString& serverConfig) {
    launchWith(serverConfig, QString());
}

NginxServer::NginxServer(const QString& serverConfig, const QString& certFile, const QString& keyFile)
    : m_tls(true) {
    // The certificate lines go ahead of the caller's own in the same server block. arg() is
    // applied before serverConfig is appended, so a "%1" in it is left alone.
    launchWith(
        QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n").arg(certFile, keyFile) +
            serverConfig,
        QStringLiteral(" ssl"));
}

void NginxServer::launchWith(const QString& serverConfig, const QString& listenSuffix) {
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
    // nginx creates the temp folders named in the config, such as tmp/body, but not their parent.
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    const QString prefix = m_dir.path();
    const QString config = m_dir.filePath(QStringLiteral("nginx.conf"));
    // "daemon off" and "master_process off" in the config keep nginx to the one started process,
    // which is what the pid check in launch() needs.
    const bool ok = launch(nginxProgram(), [&](int port) {
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QString tmp = prefix + QStringLiteral("/tmp");
        QString text =
            QStringLiteral(
                "daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                "error_log %1/error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
                "  log_format zelv '$request_method $request_uri $status \"$http_user_agent\" "
                "cookie=\"$http_cookie\" authorization=\"$http_authorization\" referer=\"$http_referer\" "
                "platform=\"$http_x_zelv_platform\"';\n"
                "  access_log %1/access.log zelv;\n  client_body_temp_path %2/body;\n  proxy_temp_path "
                "%2/proxy;\n"
                "  fastcgi_temp_path %2/fastcgi;\n  uwsgi_temp_path %2/uwsgi;\n  scgi_temp_path %2/scgi;\n"
                "  types { application/xml xml; application/gzip gz; }\n"
                "  default_type application/octet-stream;\n"
                "  server {\n    listen 127.0.0.1:%3%5;\n    root %1/www;\n%4\n  }\n}\n")
                .arg(prefix, tmp, QString::number(port), serverConfig, listenSuffix);
        file.write(text.toUtf8());
        file.close();
        // -e sets the error log from the start; before the config is read nginx would otherwise
        // open its built-in path, which an ordinary user may not be able to write.
        return QStringList{QStringLiteral("-p"), prefix,
                           QStringLiteral("-e"), prefix + QStringLiteral("/error.log"),
                           QStringLiteral("-c"), config};
    });
    if (!ok) throw std::runtime_error("nginx did not start");
}

QString NginxServer::root() const {
    return m_dir.filePath(QStringLiteral("www"));
}

// nginx logs a request when it has finished with it, so the line can appear a moment after the
// client has its answer. A missing log gives an empty list.
QStringList NginxServer::accessLog() const {
    QFile file(m_dir.filePath(QStringLiteral("access.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString NginxServer::url(const QString& path) const {
    return (m_tls ? QStringLiteral("https://127.0.0.1:%1/") : QStringLiteral("http://127.0.0.1:%1/"))
               .arg(port()) +
           path;
}

} // namespace zelv::test
