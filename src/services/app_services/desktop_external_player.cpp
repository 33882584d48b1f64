/*
 * Opens an address in a separate player program and, for file addresses only, falls back to the
 * desktop's handler when findPlayer comes back empty. open drives everything: it trims and vets
 * the address, looks for a program, then lets carriesCredentials decide whether the command line
 * gets the address itself or the path of a file made by writePlaylist. Apart from the options set
 * at construction the object keeps no state, so the search for a program is repeated on each call.
 * Failures reach the caller as ZelvError.
 */
#include "services/app_services/desktop_external_player.h"

#include "base/zelv_error.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"
#include "ingest/xtream/xtream_url_detect.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("externalPlayer");
const QString kPlaylistPrefix = QStringLiteral("play-");

// A bare path such as /home/a/film.mkv parses with no scheme and counts as a file too.
bool isFileAddress(const QUrl& url) {
    return url.scheme().isEmpty() || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0;
}

// One line of text: a title from a playlist can't add lines to the hand-off file.
QString oneLine(QString text) {
    // Characters are replaced in place, not dropped, so the words on either side of a line break
    // stay apart.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c.category() == QChar::Other_Control) c = u' ';
    return text.trimmed();
}

} // namespace

DesktopExternalPlayer::DesktopExternalPlayer(DesktopExternalPlayerOptions options)
    : m_options(std::move(options)) {}

std::optional<QString> DesktopExternalPlayer::findPlayer() const {
    // The order of the list is the preference: a later name is tried only when none before it is
    // on PATH.
    for (const QString& name : m_options.programs) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return QFileInfo(path).absoluteFilePath();
    }
    return std::nullopt;
}

// Three independent checks, the first hit wins: user info before the host, a non-empty query
// parameter whose name LogRedactor knows, then an account found by the Xtream detector, which
// works on the text and not on the parsed URL.
bool DesktopExternalPlayer::carriesCredentials(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.userInfo().isEmpty()) return true;
    const QUrlQuery query(parsed);
    for (const auto& [name, value] : query.queryItems())
        if (LogRedactor::isCredentialParameter(name) && !value.isEmpty()) return true;
    if (const auto xtream = tryDetectXtreamUrl(url.trimmed()))
        if (xtream->hasCredentials()) return true;
    return false;
}

QString DesktopExternalPlayer::writePlaylist(const QString& url, const QString& title) const {
    QString folder = m_options.playlistFolder;
    if (folder.isEmpty())
        folder = PlatformDirectories::current().cacheDirectory() + QStringLiteral("/zelv-players");
    ensurePrivateDirectory(folder);
    // The previous hand-off was read long ago by its player.
    const QDir dir(folder);
    // The pattern takes in only names this class makes, so other files in a configured folder
    // stay.
    for (const QString& old : dir.entryList({kPlaylistPrefix + u"*.m3u"}, QDir::Files))
        QFile::remove(dir.filePath(old));
    // A fresh UUID per call keeps O_EXCL below from failing on a name already in use.
    const QString path = dir.filePath(kPlaylistPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                      QStringLiteral(".m3u"));
    const QByteArray body = "#EXTM3U\n#EXTINF:-1," + oneLine(title).toUtf8() + '\n' + url.toUtf8() + '\n';
    const QByteArray name = QFile::encodeName(path);
    // Created private, never through a link someone put there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ZelvError(QStringLiteral("The playlist for the player was not written: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    qsizetype written = 0;
    // write may take only part of the body, so the loop goes on from the offset reached. A call
    // interrupted by a signal is repeated; a result of zero counts as failure, as retrying it
    // could spin forever.
    while (written < body.size()) {
        const ssize_t n = ::write(fd, body.constData() + written, size_t(body.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            // A half-written file could still hold the address, so it goes before the error is
            // raised.
            QFile::remove(path);
            throw ZelvError(QStringLiteral("The playlist for the player was not written"));
        }
        written += n;
    }
    ::close(fd);
    return path;
}

QCoro::Task<> DesktopExternalPlayer::open(QString url, QString title) {
    const QString address = url.trimmed();
    // An address read as an option would let a playlist steer the player.
    if (address.startsWith(u'-') || !canOpenUrl(address))
        throw ZelvError(QStringLiteral("This address can't be opened in an external player"));
    const QUrl parsed(address, QUrl::StrictMode);
    const std::optional<QString> player = findPlayer();
    if (!player) {
        if (!isFileAddress(parsed)) throw ZelvError(kNoPlayerMessage);
        const QUrl file = parsed.scheme().isEmpty() ? QUrl::fromLocalFile(address) : parsed;
        const bool opened = m_options.openUrl ? m_options.openUrl(file) : QDesktopServices::openUrl(file);
        if (!opened) throw ZelvError(QStringLiteral("The desktop has no program for this file"));
        co_return;
    }
    // Decided only once a player is known, so no playlist is written for a call that ends without
    // one.
    const QString target = carriesCredentials(address) ? writePlaylist(address, title) : address;
    const QStringList args{QStringLiteral("--"), target};
    if (!QProcess::startDetached(*player, args))
        throw ZelvError(QStringLiteral("The external player did not start: ") +
                        QFileInfo(*player).fileName());
    // Only the program's file name is logged, never the address or the title.
    ZelvLog::i(kTag, QStringLiteral("opened in ") + QFileInfo(*player).fileName());
    co_return;
}

} // namespace zelv
