#pragma once

// Recognises an Xtream Codes server behind a URL pasted where a playlist was asked for: a
// player API link, a playlist export link, a stream link or a panel page with credentials.

#include <QString>

#include <optional>

namespace zelv {

enum class XtreamUrlShape {
    playerApi,        // …/player_api.php or …/panel_api.php
    playlistExport,   // …/get.php or …/playlist.php with both credentials in the query
    streamPath,       // …/live|movie|series/user/password/file
    credentialsQuery, // a panel page with both credentials in the query
};

struct DetectedXtreamUrl {
    // scheme://host[:port][/prefix], without a trailing "/".
    QString serverUrl;
    XtreamUrlShape shape = XtreamUrlShape::playerApi;
    std::optional<QString> username;
    std::optional<QString> password;

    bool hasCredentials() const {
        return username && !username->isEmpty() && password && !password->isEmpty();
    }
};

// nullopt for text that is not an http(s) URL with a host, or that has none of the shapes.
std::optional<DetectedXtreamUrl> tryDetectXtreamUrl(const QString& text);

} // namespace zelv
