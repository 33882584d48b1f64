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
    if (!whitelist.isEmpty()) {
        // Relative: opentracker changes into its folder (and, run by root, is jailed there).
        const QString list = m_dir.filePath(QStringLiteral("whitelist"));
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("opentracker's whitelist can't be written");
        file.write(whitelist.join(QLatin1Char('\n')).toLatin1() + '\n');
        file.close();
        // Run by root it reads the list as nobody, from inside its folder.
        QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        extra << QStringLiteral("-w") << QStringLiteral("whitelist");
    }
    const bool ok = launch(program, [&](int port) {
        return QStringList{QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("-p"), QString::number(port),
                           QStringLiteral("-P"), QString::number(port),
                           QStringLiteral("-d"), m_dir.path()} +
               extra;
    });
    if (!ok) throw std::runtime_error("opentracker did not start");
}

QString OpentrackerServer::announceUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/announce").arg(port());
}

} // namespace zelv::test
