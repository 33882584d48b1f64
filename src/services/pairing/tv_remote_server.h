#pragma once

// The TV remote: a phone's browser, on the television's own network, opens the page this server
// serves and sends a search text, a channel number or a stream or magnet address; each valid
// command is published to the TV remote screen. Only the screen's token opens it (900 seconds
// from its start or "New code"), bodies stay under 16 KiB, and the server answers only its LAN
// (the local HTTP server's LAN form).

#include "foundation/network/lan_address.h"
#include "foundation/network/local_http_server.h"
#include "services/pairing/pairing_window.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class JsonObject;
class TimerSource;

enum class TvRemoteCommandKind { search, channel, pasteUrl };
QString toName(TvRemoteCommandKind kind);

struct TvRemoteCommand {
    TvRemoteCommandKind kind = TvRemoteCommandKind::search;
    // The search text, the channel number in decimal, or the address.
    QString value;
    bool operator==(const TvRemoteCommand&) const = default;
};

// "search_required", "channel_required", "channel_invalid", "url_required" or "url_invalid".
class TvRemoteParseException : public std::exception {
public:
    explicit TvRemoteParseException(QString code) : m_code(std::move(code)) {}
    const QString& code() const { return m_code; }
    const char* what() const noexcept override { return "TvRemoteParseException"; }

private:
    QString m_code;
};

// The page's texts, from the message catalogue of the screen's language.
struct TvRemoteUiStrings {
    QString language = QStringLiteral("en");
    QString title = QStringLiteral("Phone remote");
    QString subtitle = QStringLiteral("Same Wi\u2011Fi as the TV. Text stays on your LAN.");
    QString searchTab = QStringLiteral("Search");
    QString channelTab = QStringLiteral("Channel");
    QString pasteTab = QStringLiteral("Paste URL");
    QString searchLabel = QStringLiteral("Search library");
    QString searchHelp = QStringLiteral("Find titles and channels in your library.");
    QString searchHint = QStringLiteral("Type a title or channel\u2026");
    QString searchButton = QStringLiteral("Send to TV");
    QString channelLabel = QStringLiteral("Channel number");
    QString channelHelp = QStringLiteral("Jump to a Live channel by number.");
    QString channelHint = QStringLiteral("e.g. 42");
    QString channelButton = QStringLiteral("Tune on TV");
    QString pasteLabel = QStringLiteral("Stream or magnet URL");
    QString pasteHelp = QStringLiteral("Add a stream or magnet link to the TV.");
    QString pasteHint = QStringLiteral("https://\u2026/stream.m3u8");
    QString pasteButton = QStringLiteral("Send URL");
    QString sending = QStringLiteral("Sending\u2026");
    QString sent = QStringLiteral("Sent to TV.");
    QString lastSent = QStringLiteral("Last sent");
    QString expiredTitle = QStringLiteral("Session expired");
    QString expiredBody =
        QStringLiteral("This remote code expired. Open phone remote on the TV and scan again.");
    QString errorFailed = QStringLiteral("Failed");
    QString errorSearchRequired = QStringLiteral("Search text required");
    QString errorChannelRequired = QStringLiteral("Channel number required");
    QString errorChannelInvalid = QStringLiteral("Channel number must be a positive integer");
    QString errorUrlRequired = QStringLiteral("URL required");
    QString errorUrlInvalid = QStringLiteral("URL must start with http(s):// or magnet:");
    QString errorBadToken = QStringLiteral("Invalid or expired token");
    QString errorInvalidJson = QStringLiteral("Invalid JSON");

    // The eleven texts the page's script shows, by their script keys, as a JSON object.
    QByteArray toJsMap() const;
    // The text for an error code; the generic failure for any other.
    QString errorForCode(const QString& code) const;
};

// Fails with TvRemoteParseException, or an argument failure for an unknown kind.
TvRemoteCommand parseTvRemoteCommand(const JsonObject& body);
QByteArray buildTvRemoteFormHtml(const TvRemoteUiStrings& strings, const QByteArray& nonce);
QByteArray buildTvRemoteExpiredHtml(const TvRemoteUiStrings& strings, const QByteArray& nonce);

struct TvRemoteServerOptions {
    TimerSource* timers = nullptr;
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
    int firstPort = 19288;
    int portCount = 20;
    QString hostOverride;
};

class TvRemoteServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024;

    TvRemoteServer(TvRemoteUiStrings strings, TvRemoteServerOptions options = {}, QObject* parent = nullptr);
    ~TvRemoteServer() override;

    // Fails with "Could not bind remote port: <reason>".
    void start();
    void stop();
    void rotateToken();

    bool isListening() const;
    int port() const { return m_port; }
    QString token() const { return m_window.token(); }
    std::optional<QString> effectiveHost() const;
    // The LAN address found at start, none without one.
    const std::optional<LanAddress>& lanAddress() const { return m_lan; }
    // An emulator's own network (10.0.2.x, 10.0.3.x): the phone reaches it only by adb forward.
    bool isEmulatorNetwork() const;
    // "adb forward tcp:<port> tcp:<port>" on an emulator's network or under a host override.
    std::optional<QString> adbForwardCommand() const;
    // Pages loaded from now on, and later commands' errors, use these texts.
    void setUiStrings(TvRemoteUiStrings strings) { m_strings = std::move(strings); }
    const TvRemoteUiStrings& uiStrings() const { return m_strings; }
    // http://<host>:<port>/remote?t=<token>.
    std::optional<QString> remoteUri() const;

Q_SIGNALS:
    void command(zelv::TvRemoteCommand command);

private:
    QCoro::Task<LocalHttpResponse> handle(LocalHttpRequest request);
    LocalHttpResponse remote(const LocalHttpRequest& request);

    TvRemoteUiStrings m_strings;
    TvRemoteServerOptions m_options;
    PairingWindow m_window;
    std::unique_ptr<LocalHttpServer> m_server;
    std::optional<LanAddress> m_lan;
    int m_port = 19288;
};

} // namespace zelv
