#pragma once

// The desktop's external player: the first of mpv, celluloid and vlc found on PATH, started
// detached with an argument list that ends with "--" and the address, never through a shell.
// An address that carries an account (an Xtream stream path, user info, a token parameter)
// never goes on a command line, where every user of the machine could read it: the player gets
// a playlist file of mode 0600 that holds it instead. Without a player only file: addresses go
// to the desktop's handler.

#include "services/app_services/external_player.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelv {

struct DesktopExternalPlayerOptions {
    // Tried in this order on PATH.
    QStringList programs{QStringLiteral("mpv"), QStringLiteral("celluloid"), QStringLiteral("vlc")};
    // Where the hand-off playlists go (made 0700); empty: "zelv-players" in the cache folder.
    QString playlistFolder{};
    // The desktop's handler of a file: address; empty: QDesktopServices.
    std::function<bool(const QUrl&)> openUrl{};
};

class DesktopExternalPlayer final : public ExternalPlayer {
public:
    explicit DesktopExternalPlayer(DesktopExternalPlayerOptions options = {});

    bool available() const override { return true; }
    // Fails with the reason: no player and not a file, a refused address, a failed start.
    QCoro::Task<> open(QString url, QString title) override;

    // The player program's absolute path, or none.
    std::optional<QString> findPlayer() const;
    // An account in the address: user info, an Xtream stream or playlist path, a credential
    // parameter.
    static bool carriesCredentials(const QString& url);

    static inline const QString kNoPlayerMessage =
        QStringLiteral("No external player found (install mpv, celluloid or vlc)");

private:
    QString writePlaylist(const QString& url, const QString& title) const;

    DesktopExternalPlayerOptions m_options;
};

} // namespace zelv
