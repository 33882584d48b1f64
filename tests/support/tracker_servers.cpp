#include "tracker_servers.h"

#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace zelv::test {

bool OpentrackerServer::isInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("opentracker")).isEmpty();
}

OpentrackerServer::OpentrackerServer(const QStringList& whitelist) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("opentracker"));
    QStringList extra;
    // With an empty whitelist no file is written and no -w is passed; the program then runs with
    // its own default.
    if (!whitelist.isEmpty()) {
        // Relative: opentracker changes into its folder (and, run by root, is jailed there).
        const QString list = m_dir.filePath(QStringLiteral("whitelist"));
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("opentracker's whitelist can't be written");
        // One hash a line, with a line end after the last too: {"aa", "bb"} is written as
        // "aa\nbb\n".
        file.write(whitelist.join(QLatin1Char('\n')).toLatin1() + '\n');
        file.close();
        // Run by root it reads the list as nobody, from inside its folder.
        QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // A readable file is not enough: without the execute bits on the folder another user can't
        // reach what lies inside it.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        extra << QStringLiteral("-w") << QStringLiteral("whitelist");
    }
    const bool ok = launch(program, [&](int port) {
        // -i stands before the ports because opentracker applies the address to the -p and -P that
        // follow it. -p is the TCP port and -P the UDP one; both get the same number.
        return QStringList{QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("-p"), QString::number(port),
                           QStringLiteral("-P"), QString::number(port),
                           QStringLiteral("-d"), m_dir.path()} +
               extra;
    });
    if (!ok) throw std::runtime_error("opentracker did not start");
}

bool Aria2Seed::isInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("aria2c")).isEmpty();
}

Aria2Seed::Aria2Seed(const QString& torrentFile, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    const bool ok = launch(program, [&](int port) {
        // aria2 does not check the content's hashes here, so wrong bytes under folder would not be
        // noticed at this point. A seed ratio of 0.0 means no ratio limit; with aria2's default it
        // would stop seeding once it had sent as much as the content's size.
        return QStringList{QStringLiteral("--no-conf=true"),
                           QStringLiteral("--dir=") + folder,
                           QStringLiteral("--interface=127.0.0.1"),
                           QStringLiteral("--disable-ipv6=true"),
                           QStringLiteral("--listen-port=") + QString::number(port),
                           QStringLiteral("--enable-dht=false"),
                           QStringLiteral("--enable-dht6=false"),
                           QStringLiteral("--bt-enable-lpd=false"),
                           QStringLiteral("--enable-peer-exchange=false"),
                           QStringLiteral("--bt-seed-unverified=true"),
                           QStringLiteral("--seed-ratio=0.0"),
                           QStringLiteral("--enable-rpc=false"),
                           QStringLiteral("--summary-interval=0"),
                           QStringLiteral("--console-log-level=warn"),
                           torrentFile};
    });
    if (!ok) throw std::runtime_error("aria2c did not start seeding");
}

QString OpentrackerServer::announceUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/announce").arg(port());
}

} // namespace zelv::test
