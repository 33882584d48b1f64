/*
 * Implements the names and labels of the sync back-ends, and the readiness test, copying and JSON
 * form of the settings. Back-ends are stored by name, and an unknown name loads as none, which
 * turns sync off instead of failing the read. Texts are kept and stored as entered; trimming
 * happens in the effective getters and in isConfigured.
 */
#include "models/sync_settings.h"

#include "base/text.h"
#include "l10n/app_localizations.h"
#include "models/enum_names.h"

#include <QUrl>

namespace zelv {

namespace {
// Matched to SyncBackend by position, so both lists must keep the same order. These are also the
// stored names: after renaming one, settings saved under the old name would load as none.
constexpr const char16_t* kBackendNames[] = {u"none", u"folder", u"webdav", u"googleDrive"};

// An address that parses and names a scheme (a host and path alone is not enough).
bool hasUriScheme(const QString& text) {
    // QUrl accepts "host/dav" as a valid relative reference, so validity alone does not prove that
    // a scheme is there. The scheme itself may be any.
    const QUrl url(text);
    return url.isValid() && !url.scheme().isEmpty();
}
} // namespace

QString toName(SyncBackend v) {
    return enumName(std::span(kBackendNames), v);
}

// Gives no value for an unknown name, so a caller can tell it from a real "none";
// syncBackendFromName merges the two.
std::optional<SyncBackend> syncBackendFromExactName(QStringView name) {
    return enumFromName<SyncBackend>(std::span(kBackendNames), name);
}

SyncBackend syncBackendFromName(const std::optional<QString>& name) {
    if (!name) return SyncBackend::none;
    return syncBackendFromExactName(*name).value_or(SyncBackend::none);
}

QString toDiagnosticString(SyncBackend v) {
    return QStringLiteral("SyncBackend.") + toName(v);
}

QString localizedLabel(SyncBackend v, const AppLocalizations& l10n) {
    switch (v) {
    case SyncBackend::none:
        return l10n.off();
    case SyncBackend::folder:
        return l10n.syncBackendFolder();
    case SyncBackend::webdav:
        return QStringLiteral("WebDAV");
    case SyncBackend::googleDrive:
        return QStringLiteral("Google Drive");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new back-end has no label.
    return QString();
}

QString SyncSettings::effectiveGoogleClientId() const {
    return text::trim(m_googleClientId);
}

QString SyncSettings::effectiveGoogleClientSecret() const {
    return text::trim(m_googleClientSecret);
}

bool SyncSettings::isConfigured() const {
    switch (m_backend) {
    case SyncBackend::none:
        return false;
    case SyncBackend::folder:
        return !text::isBlank(m_folderPath);
    case SyncBackend::webdav:
        // User name and password may be empty; only the address decides.
        return hasUriScheme(text::trim(m_webdavUrl));
    case SyncBackend::googleDrive:
        // Either token is enough, and the expiry is not consulted, so an expired access token
        // still counts as configured.
        return !m_googleAccessToken.isEmpty() || !m_googleRefreshToken.isEmpty();
    }
    return false;
}

SyncSettings SyncSettings::copyWith(const Changes& c) const {
    SyncSettings s = *this;
    // An absent member keeps the current value, while a present but empty text clears the field.
    if (c.backend) s.m_backend = *c.backend;
    if (c.folderPath) s.m_folderPath = *c.folderPath;
    if (c.webdavUrl) s.m_webdavUrl = *c.webdavUrl;
    if (c.username) s.m_username = *c.username;
    if (c.password) s.m_password = *c.password;
    if (c.syncOnOpen) s.m_syncOnOpen = *c.syncOnOpen;
    if (c.showActivityStatusBar) s.m_showActivityStatusBar = *c.showActivityStatusBar;
    if (c.googleClientId) s.m_googleClientId = *c.googleClientId;
    if (c.googleClientSecret) s.m_googleClientSecret = *c.googleClientSecret;
    // Clearing takes precedence over new tokens in the same Changes. It is also the only way to
    // drop the expiry here, since an absent googleTokenExpiresAt means no change.
    if (c.clearGoogleTokens) {
        s.m_googleAccessToken.clear();
        s.m_googleRefreshToken.clear();
        s.m_googleTokenExpiresAt.reset();
    } else {
        if (c.googleAccessToken) s.m_googleAccessToken = *c.googleAccessToken;
        if (c.googleRefreshToken) s.m_googleRefreshToken = *c.googleRefreshToken;
        if (c.googleTokenExpiresAt) s.m_googleTokenExpiresAt = c.googleTokenExpiresAt;
    }
    return s;
}

// The output contains the password, the client secret and both tokens, so it needs the same
// secrecy as the object.
void SyncSettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("backend", toName(m_backend));
    w.field("folderPath", m_folderPath);
    w.field("webdavUrl", m_webdavUrl);
    w.field("username", m_username);
    w.field("password", m_password);
    w.field("syncOnOpen", m_syncOnOpen);
    w.field("showActivityStatusBar", m_showActivityStatusBar);
    w.field("googleClientId", m_googleClientId);
    w.field("googleClientSecret", m_googleClientSecret);
    w.field("googleAccessToken", m_googleAccessToken);
    w.field("googleRefreshToken", m_googleRefreshToken);
    // A missing expiry is written as null, so the object has the same keys every time.
    w.key("googleTokenExpiresAt");
    if (m_googleTokenExpiresAt)
        w.value(m_googleTokenExpiresAt->toIsoString());
    else
        w.null();
    w.endObject();
}

std::string SyncSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SyncSettings SyncSettings::fromJson(const JsonObject& o) {
    SyncSettings s;
    s.m_backend = syncBackendFromName(o.optString("backend"));
    s.m_folderPath = o.stringOr("folderPath", QString());
    s.m_webdavUrl = o.stringOr("webdavUrl", QString());
    s.m_username = o.stringOr("username", QString());
    s.m_password = o.stringOr("password", QString());
    // The two flag defaults match the member initialisers in the class. Change them together, or
    // settings without the key would load differently from a new object.
    s.m_syncOnOpen = o.boolOr("syncOnOpen", true);
    s.m_showActivityStatusBar = o.boolOr("showActivityStatusBar", false);
    s.m_googleClientId = o.stringOr("googleClientId", QString());
    s.m_googleClientSecret = o.stringOr("googleClientSecret", QString());
    s.m_googleAccessToken = o.stringOr("googleAccessToken", QString());
    s.m_googleRefreshToken = o.stringOr("googleRefreshToken", QString());
    s.m_googleTokenExpiresAt = o.optDateTime("googleTokenExpiresAt");
    return s;
}

} // namespace zelv
