/*
 * Signs a desktop user in to Google through the system browser and turns the result into tokens.
 * The sign-in starts a listener on the loopback address, opens the consent page and polls a shared
 * outcome that the listener's handler fills from the redirect. A code found there goes on to the
 * exchange; refreshing starts from a stored token instead. Both end in one form request to the
 * token endpoint and one parser, which also hands the new tokens to the log redactor. Failures
 * found here are thrown as GoogleAuthError, with a message for the user.
 */
#include "services/profile_sync/google_drive_auth.h"

#include "base/json.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/local_http_server.h"
#include "foundation/network/network_errors.h"
#include "services/app_services/external_browser.h"
#include "services/profile_sync/google_pkce.h"
#include "services/profile_sync/profile_sync_service_settings.h"

#include <QUrlQuery>

#include <memory>

namespace zelv {

namespace {

// Keys and values are percent-encoded before they enter the query, because QUrlQuery leaves a plus
// sign as it is and a form decoder would read it as a space: "a+b" has to travel as "a%2Bb".
QByteArray formBody(const QList<std::pair<QString, QString>>& form) {
    QUrlQuery q;
    for (const auto& [k, v] : form)
        q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)),
                       QString::fromLatin1(QUrl::toPercentEncoding(v)));
    return q.query(QUrl::FullyEncoded).toUtf8();
}

// Gives nothing for malformed JSON and also for valid JSON whose root is no object, such as "[1]",
// so callers have one case to handle.
std::optional<JsonObject> jsonObject(const QByteArray& body) {
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(body.toStdString());
    if (!doc || !doc->root().isObject()) return std::nullopt;
    return doc->root().toObject();
}

// What one redirect to the listener settled.
struct SignInOutcome {
    // The handler sets exactly one of these two, and only while neither is set, so the first
    // redirect that counts decides the sign-in.
    std::optional<QString> code;
    std::optional<QString> failure;
    bool settled() const { return code || failure; }
};

} // namespace

// Ownership is read from the member, not the parameter, which has been moved from by then. This
// relies on m_client being declared before m_ownsClient.
GoogleDriveAuth::GoogleDriveAuth(HttpClientPtr client, TimerSource& timers)
    : m_client(std::move(client)), m_ownsClient(!m_client), m_timers(timers) {}

GoogleDriveAuth::~GoogleDriveAuth() {
    close();
}

// A client passed in by the caller stays open. An own one is closed and dropped, so a second call
// does nothing and a later token request would make a new one.
void GoogleDriveAuth::close() {
    if (m_ownsClient && m_client) m_client->close();
    if (m_ownsClient) m_client.reset();
}

// An override of blanks counts as none: "  abc " gives "abc", while "   " gives the build's id.
// The result can still be empty, which the sign-in checks.
QString GoogleDriveAuth::effectiveDesktopClientId(const std::optional<QString>& override) {
    const QString own = override.value_or(QString()).trimmed();
    return own.isEmpty() ? ProfileSyncServiceSettings::current().googleClientId.trimmed() : own;
}

QString GoogleDriveAuth::effectiveClientSecret(const QString& own) {
    const QString trimmed = own.trimmed();
    return trimmed.isEmpty() ? ProfileSyncServiceSettings::current().googleClientSecret.trimmed() : trimmed;
}

// Carries the two values that tie the browser's trip to this sign-in: the challenge, whose
// verifier is sent only with the exchange, and the state, which the redirect must bring back.
QUrl GoogleDriveAuth::authorizationUrl(const QString& clientId, const QString& redirectUri,
                                       const QString& challenge, const QString& state) {
    QUrl url = ProfileSyncServiceSettings::current().authorizeEndpoint;
    QUrlQuery q;
    // Only the values are encoded, since the keys are plain literals. The finished query is
    // therefore set in strict mode, as text that is already encoded.
    const auto add = [&q](const QString& k, const QString& v) {
        q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    };
    add(QStringLiteral("client_id"), clientId);
    add(QStringLiteral("redirect_uri"), redirectUri);
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("scope"), ProfileSyncServiceSettings::current().driveScope);
    add(QStringLiteral("code_challenge"), challenge);
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    add(QStringLiteral("state"), state);
    // Offline access together with a forced consent prompt makes Google issue a refresh token even
    // to a user who agreed before. The exchange fails without one.
    add(QStringLiteral("access_type"), QStringLiteral("offline"));
    add(QStringLiteral("prompt"), QStringLiteral("consent"));
    add(QStringLiteral("include_granted_scopes"), QStringLiteral("true"));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Both texts are escaped because the error description shown here comes from the redirect's query:
// "<b>" appears as those three characters and not as markup.
QByteArray GoogleDriveAuth::answerPage(const QString& title, const QString& text) {
    const QString t = title.toHtmlEscaped();
    return (u"<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + t +
            u"</title><style>body{margin:0;min-height:100vh;display:flex;align-items:center;"
            u"justify-content:center;background:#111;color:#eee;font-family:system-ui,sans-serif}"
            u"main{max-width:28rem;padding:1rem;text-align:center}</style></head><body><main><h1>" +
            t + u"</h1><p>" + text.toHtmlEscaped() + u"</p></main></body></html>")
        .toUtf8();
}

// Runs in a fixed order: listen, build the redirect address from the port, open the browser, wait,
// close the listener, exchange the code. A missing client id ends it before anything is opened.
QCoro::Task<GoogleOAuthTokens> GoogleDriveAuth::signInWithLoopbackPkce(std::function<bool()> cancelled) {
    const QString clientId = effectiveDesktopClientId();
    if (clientId.isEmpty())
        throw GoogleAuthError(QStringLiteral("Desktop Drive sync needs a Google OAuth Desktop client id."));
    const GooglePkce pkce = GooglePkce::generate();
    const QString state = GooglePkce::randomUrlSafe(32);
    // Registered before the listener and the browser start, so that neither value can reach a log
    // line unredacted from there on.
    LogRedactor::instance().registerSecrets(QList<std::optional<QString>>{pkce.verifier, state});

    // Shared by the handler, which writes it, and the wait loop below, which reads it.
    auto outcome = std::make_shared<SignInOutcome>();
    // Only on 127.0.0.1: nothing on the network reaches the redirect.
    auto handler = [outcome, state](LocalHttpRequest r) -> QCoro::Task<LocalHttpResponse> {
        const auto page = [](int status, const QString& title, const QString& text) {
            return LocalHttpResponse::html(status, answerPage(title, text));
        };
        const QString failed = QStringLiteral("Sign-in failed");
        // A request without this sign-in's state decides nothing: the wait goes on.
        if (r.method != "GET" || r.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
            co_return page(400, failed,
                           QStringLiteral("Invalid OAuth state. Close this tab and try again in ZELV."));
        // The error is looked at before the code, so a refusal is reported with Google's own
        // reason and not as a missing code.
        const QString error = r.query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        if (!error.isEmpty()) {
            const QString description =
                r.query.hasQueryItem(QStringLiteral("error_description"))
                    ? r.query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded)
                    : error;
            // A reloaded tab or a second redirect still gets its page but can't change an outcome
            // that is already settled.
            if (!outcome->settled()) outcome->failure = u"Google sign-in failed: " + description;
            co_return page(200, failed, u"Google returned an error: " + description);
        }
        const QString code = r.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (code.isEmpty()) {
            if (!outcome->settled()) outcome->failure = QStringLiteral("Google sign-in returned no code.");
            co_return page(200, failed,
                           QStringLiteral("No authorization code. Close this tab and try again in ZELV."));
        }
        if (!outcome->settled()) outcome->code = code;
        co_return page(200, QStringLiteral("Signed in"),
                       QStringLiteral("You can close this tab and return to ZELV."));
    };
    LocalHttpServerOptions options;
    options.timers = &m_timers;
    LocalHttpServer listener(std::move(options), std::move(handler));
    try {
        // Port 0 leaves the choice of a free port to the system, so the redirect address can be
        // built only after this call.
        listener.listen(0, 1);
    } catch (const ZelvError& e) {
        throw GoogleAuthError(u"Could not start local sign-in listener: " + e.message());
    }
    // The same string goes into the consent address and later into the exchange. OAuth requires
    // the two to match exactly, down to the closing slash.
    const QString redirectUri = u"http://127.0.0.1:" + QString::number(listener.port()) + u'/';
    const QUrl consent = authorizationUrl(clientId, redirectUri, pkce.challenge, state);
    if (!ExternalBrowser::open(consent.toString(QUrl::FullyEncoded)))
        throw GoogleAuthError(QStringLiteral("Could not open the system browser for Google sign-in."));

    const Clock& clock = m_timers.clock();
    // Monotonic time, so setting the system clock during the wait neither shortens nor lengthens
    // it.
    const int64_t started = clock.monotonicMicros();
    while (!outcome->settled()) {
        co_await m_timers.sleep(kCancelPoll);
        // Checked again straight after the sleep, so an answer that came during the last 200 ms
        // wins over both a cancel and the time limit.
        if (outcome->settled()) break;
        if (cancelled && cancelled()) {
            listener.close();
            throw GoogleAuthError(QStringLiteral("Google sign-in cancelled"));
        }
        // Compared in microseconds: 300 s are 300,000,000, so the first poll at or past that mark
        // ends the wait.
        if (clock.monotonicMicros() - started >= std::chrono::microseconds(kSignInWait).count()) {
            listener.close();
            throw GoogleAuthError(QStringLiteral("Google sign-in expired — try again"));
        }
    }
    listener.close();
    // The loop ends only when settled, so without a failure there is a code, and reading it below
    // is valid.
    if (outcome->failure) throw GoogleAuthError(*outcome->failure);
    co_return co_await exchangeAuthorizationCode(clientId, *outcome->code, pkce.verifier, redirectUri);
}

// Adds the client secret to the caller's form and posts it; the status is left for the caller to
// judge. Without any secret it throws before a client is made or a request is sent.
QCoro::Task<HttpFullResponse> GoogleDriveAuth::tokenRequest(QList<std::pair<QString, QString>> form,
                                                            QString clientSecret) {
    const QString secret = effectiveClientSecret(clientSecret);
    if (secret.isEmpty())
        throw GoogleAuthError(QStringLiteral("Desktop Drive sync needs a Google OAuth client secret in this "
                                             "build. Or use Folder sync instead."));
    LogRedactor::instance().registerSecret(secret);
    form.append({QStringLiteral("client_secret"), secret});
    if (!m_client) m_client = co_await createAppHttpClient();
    HttpRequest request = HttpRequest::post(
        ProfileSyncServiceSettings::current().tokenEndpoint, formBody(form),
        {{QStringLiteral("content-type"), QStringLiteral("application/x-www-form-urlencoded")}});
    // The head and each silence in the body may take 20 s, the whole request 40 s.
    request.headTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kTokenTimeout);
    request.bodySilenceTimeout = request.headTimeout;
    request.totalTimeout = request.headTimeout * 2;
    // The form holds the secret and a code or refresh token, so it is not sent on to an address
    // named by a redirect.
    request.followRedirects = false;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("google-token"));
    co_return co_await sendAndRead(m_client, std::move(request), kMaxTokenBody);
}

// Checks the answer before any of it is used. An absent access token is an error in both flows, an
// absent refresh token only when the caller requires it.
GoogleOAuthTokens GoogleDriveAuth::parseTokens(const QByteArray& body, bool requireRefreshToken,
                                               DateTime now) {
    const std::optional<JsonObject> o = jsonObject(body);
    if (!o) throw GoogleAuthError(QStringLiteral("Google token response was not JSON"));
    GoogleOAuthTokens tokens;
    tokens.accessToken = o->optString("access_token").value_or(QString());
    tokens.refreshToken = o->optString("refresh_token").value_or(QString());
    // Fractions are cut off, so 3599.9 counts as 3599. With no value, an answer parsed at 12:00
    // expires at 13:00.
    const int64_t expiresIn = int64_t(o->optDouble("expires_in").value_or(3600));
    if (tokens.accessToken.isEmpty())
        throw GoogleAuthError(QStringLiteral("Google token response had no access_token"));
    if (requireRefreshToken && tokens.refreshToken.isEmpty())
        throw GoogleAuthError(QStringLiteral("Google token response had no refresh_token"));
    tokens.expiresAt = now.toUtc().addSeconds(expiresIn);
    LogRedactor::instance().registerSecrets(
        QList<std::optional<QString>>{tokens.accessToken, tokens.refreshToken});
    return tokens;
}

// A success must bring a refresh token, as there is no earlier one to fall back on. The empty
// secret passed along selects the build's own.
QCoro::Task<GoogleOAuthTokens> GoogleDriveAuth::exchangeAuthorizationCode(QString clientId, QString code,
                                                                          QString verifier,
                                                                          QString redirectUri) {
    LogRedactor::instance().registerSecret(code);
    const HttpFullResponse r =
        co_await tokenRequest({{QStringLiteral("client_id"), effectiveDesktopClientId(clientId)},
                               {QStringLiteral("code"), code},
                               {QStringLiteral("code_verifier"), verifier},
                               {QStringLiteral("redirect_uri"), redirectUri},
                               {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}},
                              QString());
    const int status = r.head.statusCode;
    if (status < 400) co_return parseTokens(r.body, true, m_timers.clock().nowUtc());
    const std::optional<JsonObject> o = jsonObject(r.body);
    const QString error = o ? o->optString("error").value_or(QString()) : QString();
    // When the answer has no description, or isn't JSON at all, the raw body is shown in its
    // place.
    const QString description = o && o->optString("error_description") ? *o->optString("error_description")
                                                                       : QString::fromUtf8(r.body);
    // Tested before the client errors, so a description that names redirect_uri leads to the
    // advice about the client type even if the error code is a general one.
    if (error == u"redirect_uri_mismatch" || description.toLower().contains(u"redirect_uri"))
        throw GoogleAuthError(QStringLiteral(
            "Google rejected the desktop redirect. In Google Cloud Console, create an OAuth client of type "
            "Desktop and build ZELV with that client id (a Web client cannot use loopback)."));
    if (error == u"invalid_client" ||
        (error == u"invalid_request" && description.toLower().contains(u"client_secret")))
        throw GoogleAuthError(QStringLiteral(
            "Desktop Drive token exchange failed. Check this build's Google OAuth client id and secret, or "
            "use Folder sync with the Google Drive desktop app."));
    throw GoogleAuthError(u"Google token exchange failed (" + QString::number(status) + u"): " + description);
}

QCoro::Task<GoogleOAuthTokens> GoogleDriveAuth::refresh(QString clientId, QString clientSecret,
                                                        QString refreshToken) {
    // Tokens of a platform sign-in can't be renewed on this host.
    if (refreshToken == kSignInMarker)
        throw GoogleAuthError(QStringLiteral("Google Drive session expired. Sign in again."));
    // A stored id wins over the build's, since a refresh token is valid only for the client it was
    // issued to.
    const QString id = clientId.trimmed().isEmpty() ? effectiveDesktopClientId() : clientId.trimmed();
    const HttpFullResponse r =
        co_await tokenRequest({{QStringLiteral("client_id"), id},
                               {QStringLiteral("refresh_token"), refreshToken},
                               {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
                              clientSecret);
    if (r.head.statusCode > 399)
        throw GoogleAuthError(u"Google token refresh failed (" + QString::number(r.head.statusCode) + u"): " +
                              QString::fromUtf8(r.body));
    GoogleOAuthTokens tokens = parseTokens(r.body, false, m_timers.clock().nowUtc());
    // Google usually leaves the refresh token out of a refresh answer. Filling in the old one lets
    // the caller store the result whole without losing its session.
    if (tokens.refreshToken.isEmpty()) tokens.refreshToken = refreshToken;
    co_return tokens;
}

} // namespace zelv
