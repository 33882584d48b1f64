#pragma once

// The OAuth side of Google Drive sync: the desktop sign-in through the system browser with a
// loopback redirect on 127.0.0.1 and PKCE, the exchange of its code for tokens, and refreshing
// them. Both exchange and refresh go to Google's token endpoint with the build's client secret
// (or the user's own); there is no proxy page and no platform sign-in SDK, so a token marked
// "google_sign_in" only means the session expired. The addresses and the client are the sync
// service's settings.

#include "base/date_time.h"
#include "base/zelv_error.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

// A sign-in or token failure; its message is for the user.
class GoogleAuthError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

struct GoogleOAuthTokens {
    QString accessToken;
    // Empty when the answer had none.
    QString refreshToken;
    DateTime expiresAt;
};

class GoogleDriveAuth {
public:
    static inline const QString kSignInMarker = QStringLiteral("google_sign_in");
    static constexpr std::chrono::milliseconds kCancelPoll{200};
    static constexpr std::chrono::seconds kSignInWait{300};
    static constexpr std::chrono::seconds kTokenTimeout{20};
    static constexpr int64_t kMaxTokenBody = 1024 * 1024;

    // client: none makes a client of the HTTP stack, owned and closed here.
    explicit GoogleDriveAuth(HttpClientPtr client = {}, TimerSource& timers = TimerSource::system());
    ~GoogleDriveAuth();

    // Opens the consent page in the browser and waits for its redirect: a request without this
    // sign-in's state gets 400 and the wait goes on; an error, no code, the cancel check turning
    // true (polled every 200 ms) or 300 s without an answer end it.
    QCoro::Task<GoogleOAuthTokens> signInWithLoopbackPkce(std::function<bool()> cancelled);
    QCoro::Task<GoogleOAuthTokens> exchangeAuthorizationCode(QString clientId, QString code, QString verifier,
                                                             QString redirectUri);
    // Without an answer's refresh token the given one is kept.
    QCoro::Task<GoogleOAuthTokens> refresh(QString clientId, QString clientSecret, QString refreshToken);

    // The trimmed override when there is one, else the build's client id (empty without one).
    static QString effectiveDesktopClientId(const std::optional<QString>& override = std::nullopt);
    // The trimmed text when there is one, else the build's client secret.
    static QString effectiveClientSecret(const QString& own = QString());
    // A token answer; "expires_in" defaults to an hour.
    static GoogleOAuthTokens parseTokens(const QByteArray& body, bool requireRefreshToken, DateTime now);
    // The consent page's address for this sign-in.
    static QUrl authorizationUrl(const QString& clientId, const QString& redirectUri,
                                 const QString& challenge, const QString& state);
    // The answer page of the sign-in listener.
    static QByteArray answerPage(const QString& title, const QString& text);

    void close();

private:
    QCoro::Task<HttpFullResponse> tokenRequest(QList<std::pair<QString, QString>> form, QString clientSecret);

    HttpClientPtr m_client;
    bool m_ownsClient = false;
    TimerSource& m_timers;
};

} // namespace zelv
