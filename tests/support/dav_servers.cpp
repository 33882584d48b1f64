/*
 * Runs a private apache2 for WebDAV tests out of the temporary folder that the base class holds.
 * The constructor prepares the www folder and the password file, then hands launch() a function
 * that writes httpd.conf for the port it is given and returns the arguments. Everything the server
 * writes, from its lock database to its access log, lands in the same folder, and accessLog()
 * reads it back from there.
 */
#include "dav_servers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>
#include <unistd.h>

namespace zelv::test {

namespace {

const QString kModules = QStringLiteral("/usr/lib/apache2/modules");

QString apacheProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("apache2"), {QStringLiteral("/usr/sbin")});
}

QString htpasswdProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("htpasswd"));
}

} // namespace

// Looks for both programs and for one module, mod_dav_fs.so, which stands for the whole module
// folder.
bool ApacheDavServer::isInstalled() {
    return !apacheProgram().isEmpty() && !htpasswdProgram().isEmpty() &&
           QFile::exists(kModules + QStringLiteral("/mod_dav_fs.so"));
}

ApacheDavServer::ApacheDavServer(const QString& user, const QString& password, const QString& address)
    : m_address(address) {
    const QString dir = m_dir.path();
    QDir(dir).mkpath(QStringLiteral("www"));
    // Run as root, httpd serves as "nobody", which must reach the folder and its lock file.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        for (const QString& p : QStringList{dir, dir + QStringLiteral("/www")})
            QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }
    // With -c htpasswd creates the file and with -b it takes the password from the arguments
    // instead of asking. This runs before launch() because the config names the file as
    // AuthUserFile.
    if (QProcess::execute(htpasswdProgram(),
                          {QStringLiteral("-bc"), dir + QStringLiteral("/htpasswd"), user, password}) != 0)
        throw std::runtime_error("htpasswd failed");
    const QString config = dir + QStringLiteral("/httpd.conf");
    const bool ok = launch(apacheProgram(), [&](int port) {
        // The config can only be written here, where the port is known; Truncate drops whatever an
        // earlier call left.
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QString text;
        // The name serves twice in each line: "dav_fs" gives "LoadModule dav_fs_module
        // /usr/lib/apache2/modules/mod_dav_fs.so".
        for (const char* module : {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file",
                                   "auth_basic", "dav", "dav_fs"})
            text +=
                QStringLiteral("LoadModule %1_module %2/mod_%1.so\n").arg(QLatin1String(module), kModules);
        if (asRoot) text += QStringLiteral("User nobody\nGroup nogroup\n");
        // The @…@ markers stay clear of the percent directives of LogFormat. The "zelv" format is
        // what accessLog() returns, so a change here changes the lines the tests compare.
        QString body = QStringLiteral(
            "ServerRoot @DIR@\nServerName @ADDR@\nListen @ADDR@:@PORT@\nPidFile @DIR@/httpd.pid\n"
            "ErrorLog @DIR@/error.log\n"
            "LogFormat \"%m %U %>s if-match=%{If-Match}i if-none-match=%{If-None-Match}i\" zelv\n"
            "CustomLog @DIR@/access.log zelv\nMutex posixsem\nDavLockDB @DIR@/davlock\nDocumentRoot "
            "@DIR@/www\n"
            "<Directory @DIR@/www>\n  Dav On\n  AuthType Basic\n  AuthName zelv\n"
            "  AuthUserFile @DIR@/htpasswd\n  Require valid-user\n</Directory>\n");
        body.replace(QStringLiteral("@DIR@"), dir)
            .replace(QStringLiteral("@ADDR@"), m_address)
            .replace(QStringLiteral("@PORT@"), QString::number(port));
        text += body;
        file.write(text.toUtf8());
        file.close();
        // -X keeps httpd in the foreground as a single process, so it stays the child that was
        // started instead of detaching.
        return QStringList{QStringLiteral("-X"), QStringLiteral("-f"), config};
    });
    if (!ok) throw std::runtime_error("apache2 did not start");
}

ApacheDavServer::~ApacheDavServer() = default;

QString ApacheDavServer::root() const {
    return m_dir.path() + QStringLiteral("/www");
}

// The slash is already there, so pass "a.txt" and not "/a.txt", which would give two.
QString ApacheDavServer::url(const QString& path) const {
    return QStringLiteral("http://%1:%2/").arg(m_address).arg(port()) + path;
}

// Empty when the log can't be opened, which looks the same as no requests.
QStringList ApacheDavServer::accessLog() const {
    QFile file(m_dir.path() + QStringLiteral("/access.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace zelv::test
