/*
 * Holds the state of the form that adds a source or edits a stored one, and saves it through the
 * library's sources. Text comes in from the field setters, a stored source, a prefill map, a
 * picked file or an add link pasted as a catalogue address, and each of the three locations
 * remembers one text for URL mode and one for file mode. Saving runs as a task in the form's scope
 * and branches to an add or an update. A save that finds another kind of content leaves a mismatch
 * behind, from which the form can switch kind or carry on as M3U.
 */
#include "ui/screens/sources/add_source_form.h"

#include "foundation/network/proxy_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/xtream/xtream_url_detect.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "models/address_credentials.h"
#include "models/deep_links/deep_link_predicates.h"
#include "ui/widgets/ui_localization.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// Trims the value it returns as well: " a " gives "a", and text of spaces alone gives none.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Keeps spaces, unlike trimmedOrNone: a single space is still a value here.
std::optional<QString> noneWhenEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<AddSourceForm::Location> locationFromName(const QString& name) {
    if (name == u"playlist") return AddSourceForm::Location::playlist;
    if (name == u"epg") return AddSourceForm::Location::epg;
    if (name == u"catalog") return AddSourceForm::Location::catalog;
    return std::nullopt;
}

} // namespace

AddSourceForm::AddSourceForm(QObject* parent) : QObject(parent) {
    // Back from the browser: the Plex PIN is polled at once.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &AddSourceForm::onApplicationStateChanged);
}

// Disposing the scope ends the token that saveSource tests after its await, so a save still under
// way writes no member of a destroyed form.
AddSourceForm::~AddSourceForm() {
    m_plexCancelled = true;
    m_scope.dispose();
}

void AddSourceForm::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    Q_EMIT changed();
}

// ---- opening ----

bool AddSourceForm::openForEdit(const QString& sourceId) {
    // Without a library, or with an id it doesn't know, the answer is false and the form stays as
    // it was.
    if (!m_library) return false;
    const std::optional<IptvSource> source = m_library->sources().sourceById(sourceId);
    if (!source) return false;
    prefillFromSource(*source);
    return true;
}

void AddSourceForm::prefillFromSource(const IptvSource& source) {
    // From here on the form stands for this source: saveSource updates it instead of adding one,
    // and pickColor has a target.
    m_editing = source;
    m_kind = source.type();
    m_name = source.name();
    m_color = source.color();
    m_vodEnabled = source.vodEnabled();
    m_epgSourceId = source.epgSourceId();
    m_epgInput = liveEpgInputFromFields(source.epgEnabled(), source.epgUrl(), source.epgSourceId());
    // Addresses are shown with their credentials masked; saved unchanged they keep the stored ones.
    const QString epgUrl = maskAddressCredentials(source.epgUrl().value_or(QString()));
    switch (source.type()) {
    case IptvSourceType::m3u:
        applyLocation(maskAddressCredentials(source.playlistUrl().value_or(QString())), Location::playlist);
        applyLocation(epgUrl, Location::epg);
        break;
    case IptvSourceType::xtream:
        m_server = source.serverUrl().value_or(QString());
        m_altServer = source.alternateServerUrl().value_or(QString());
        m_user = source.username().value_or(QString());
        applyLocation(epgUrl, Location::epg);
        break;
    case IptvSourceType::stalker:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        m_server = source.serverUrl().value_or(QString());
        m_user = source.username().value_or(QString());
        applyLocation(epgUrl, Location::epg);
        // An edited Plex source opens on its URL + token view.
        m_plexManual = source.type() == IptvSourceType::plex;
        break;
    case IptvSourceType::custom:
        m_catalogWatcherDetached = true;
        applyLocation(source.playlistUrl().value_or(QString()), Location::catalog);
        m_catalogWatcherDetached = false;
        // The token field starts empty, so an open section is the sign that a token is stored.
        m_tokenExpanded = !source.password().value_or(QString()).trimmed().isEmpty();
        break;
    case IptvSourceType::xmltv:
        applyLocation(epgUrl, Location::epg);
        break;
    }
    // Secrets always start empty: an empty one keeps the stored secret.
    m_secret.clear();
    Q_EMIT changed();
}

void AddSourceForm::applyAddRequest(const ZelvSourceAddRequest& request, bool fillNameIfEmpty) {
    // Kinds outside these four are turned away before anything is written, so the form keeps its
    // kind and text. For the accepted ones, optional parts missing from the request leave the
    // matching fields alone.
    switch (request.type) {
    case IptvSourceType::custom:
    case IptvSourceType::m3u:
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
        break;
    default:
        return;
    }
    m_kind = request.type;
    // A link unwrapped from the catalogue field passes true and keeps a name already typed; a
    // prefill passes false, and its name replaces whatever is there.
    if (request.name && (!fillNameIfEmpty || m_name.trimmed().isEmpty())) m_name = *request.name;
    switch (request.type) {
    case IptvSourceType::custom: {
        // Puts back the former value rather than false, because unwrapCatalogLink calls this with
        // the flag already raised and needs it to stay so until it returns.
        const bool detached = std::exchange(m_catalogWatcherDetached, true);
        applyLocation(request.url, Location::catalog);
        m_catalogWatcherDetached = detached;
        break;
    }
    case IptvSourceType::m3u:
        applyLocation(request.url, Location::playlist);
        // A guide address in the request also switches the guide choice to it; with none, the
        // choice and the address stay as they were.
        if (request.epgUrl) {
            applyLocation(*request.epgUrl, Location::epg);
            m_epgInput = LiveEpgInput::urlOrFile;
        }
        break;
    case IptvSourceType::xtream:
        m_server = request.url;
        if (request.username) m_user = *request.username;
        if (request.password) m_secret = *request.password;
        if (request.alternateServerUrl) m_altServer = *request.alternateServerUrl;
        break;
    case IptvSourceType::stalker:
        m_server = request.url;
        if (request.username) m_user = *request.username;
        if (request.password) m_secret = *request.password;
        break;
    default:
        break;
    }
    Q_EMIT changed();
}

void AddSourceForm::applyPrefill(const QVariantMap& prefill) {
    // A stored source being edited is never overwritten by a prefill.
    if (isEditing() || prefill.isEmpty()) return;
    const std::optional<IptvSourceType> type =
        iptvSourceTypeFromName(prefill.value(QStringLiteral("type")).toString());
    if (!type) return;
    ZelvSourceAddRequest request;
    request.type = *type;
    request.url = prefill.value(QStringLiteral("url")).toString();
    // A key that is present with an empty value differs from a missing one: an empty "name" clears
    // the form's name, while no "name" leaves it.
    auto optional = [&](const QString& key) -> std::optional<QString> {
        if (!prefill.contains(key)) return std::nullopt;
        return prefill.value(key).toString();
    };
    request.name = optional(QStringLiteral("name"));
    request.epgUrl = optional(QStringLiteral("epgUrl"));
    request.username = optional(QStringLiteral("username"));
    request.password = optional(QStringLiteral("password"));
    request.alternateServerUrl = optional(QStringLiteral("alternateServerUrl"));
    applyAddRequest(request, false);
}

// ---- the picker and the frame ----

void AddSourceForm::chooseKind(const QString& kind) {
    // An unknown name changes nothing, and neither does a choice made during an edit, where the
    // kind is fixed by the stored source.
    const std::optional<IptvSourceType> type = iptvSourceTypeFromName(kind);
    if (!type || isEditing()) return;
    m_kind = type;
    m_error.reset();
    m_mismatch.reset();
    if (type == IptvSourceType::plex) {
        resetPlexFlow();
        m_plexCancelled = false;
    }
    Q_EMIT changed();
}

void AddSourceForm::back() {
    // Back is ignored during a save, except in the Plex flow while it waits for the sign-in or
    // shows the servers, so that the user can leave these two views. Otherwise it goes one step at
    // a time: from those views to the start of the Plex form, from the manual view to that start,
    // and from there to the picker. An edit has no picker to return to and finishes with false.
    if (m_saving && !(m_kind == IptvSourceType::plex && (m_plexServers || m_plexWaiting))) return;
    if (m_kind == IptvSourceType::plex) {
        if (m_plexServers || m_plexWaiting) {
            // Stops a running PIN wait; an edit returns to its URL + token view.
            resetPlexFlow();
            m_plexManual = isEditing();
            m_error.reset();
            Q_EMIT changed();
            return;
        }
        if (m_plexManual && !isEditing()) {
            resetPlexFlow();
            m_error.reset();
            Q_EMIT changed();
            return;
        }
    }
    if (isEditing()) {
        Q_EMIT finished(false);
        return;
    }
    m_kind.reset();
    clearErrors();
    Q_EMIT changed();
}

void AddSourceForm::clearErrors() {
    m_error.reset();
    m_mismatch.reset();
}

// ---- locations ----

QString& AddSourceForm::textOf(Location location) {
    // Returns a reference to the field itself, so callers write through it directly and neither
    // the field's setter nor its change signal runs.
    switch (location) {
    case Location::playlist:
        return m_playlist;
    case Location::epg:
        return m_epg;
    case Location::catalog:
        break;
    }
    return m_catalog;
}

QString AddSourceForm::modeName(Location location) const {
    return m_modes[int(location)] == Mode::file ? QStringLiteral("file") : QStringLiteral("url");
}

void AddSourceForm::switchLocationMode(const QString& location, const QString& mode) {
    const std::optional<Location> where = locationFromName(location);
    if (!where) return;
    // Any mode name other than "file" counts as URL.
    const Mode next = mode == u"file" ? Mode::file : Mode::url;
    const Mode current = m_modes[int(*where)];
    if (next == current) return;
    QString& text = textOf(*where);
    // The text is stored under the mode being left before the other mode's text replaces it. With
    // a web address typed, switching to file shows the last file path, or nothing if there was
    // none, and switching back brings the address back.
    m_remembered[int(*where)][int(current)] = text;
    const bool detached = std::exchange(m_catalogWatcherDetached, true);
    text = m_remembered[int(*where)][int(next)];
    m_catalogWatcherDetached = detached;
    m_modes[int(*where)] = next;
    Q_EMIT changed();
}

// The text decides the mode: what tryLocalFilePath accepts becomes a file, anything else, empty
// text included, a URL. The text remembered for the other mode isn't touched, and no change is
// signalled, which is left to the caller.
void AddSourceForm::applyLocation(const QString& raw, Location location) {
    const QString text = raw.trimmed();
    textOf(location) = text;
    const Mode mode = !text.isEmpty() && LocalSourcePath::tryLocalFilePath(text) ? Mode::file : Mode::url;
    m_modes[int(location)] = mode;
    m_remembered[int(location)][int(mode)] = text;
}

QString AddSourceForm::displayNameFromFile(const QString& fileName, Location location) {
    // The first match wins, so ".xml.gz" has to stand before ".gz": "guide.xml.gz" becomes
    // "guide", where the other order would leave "guide.xml". Case doesn't matter, and a name with
    // none of the endings comes back whole.
    QStringList endings;
    switch (location) {
    case Location::playlist:
        endings = {QStringLiteral(".m3u8"), QStringLiteral(".m3u")};
        break;
    case Location::epg:
        endings = {QStringLiteral(".xml.gz"), QStringLiteral(".gz"), QStringLiteral(".xml")};
        break;
    case Location::catalog:
        endings = {QStringLiteral(".json")};
        break;
    }
    for (const QString& e : endings)
        if (fileName.endsWith(e, Qt::CaseInsensitive)) return fileName.left(fileName.size() - e.size());
    return fileName;
}

void AddSourceForm::pickedFile(const QString& location, const QUrl& file) {
    const std::optional<Location> where = locationFromName(location);
    // A picked URL that isn't a local file, such as an Android content URI, is kept as its full
    // text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (!where || path.isEmpty()) return;
    // File mode is set outright rather than worked out from the text as applyLocation does, so a
    // picked URI also counts as a file. The URL remembered for this location survives the pick.
    m_modes[int(*where)] = Mode::file;
    m_remembered[int(*where)][int(Mode::file)] = path;
    const bool detached = std::exchange(m_catalogWatcherDetached, true);
    textOf(*where) = path;
    m_catalogWatcherDetached = detached;
    clearErrors();
    // Only a blank name is filled: "/tv/News.m3u8" names the source "News", while a name already
    // typed stays.
    if (m_name.trimmed().isEmpty()) m_name = displayNameFromFile(QFileInfo(path).fileName(), *where);
    Q_EMIT changed();
}

// ---- fields ----

QString AddSourceForm::kind() const {
    return m_kind ? toName(*m_kind) : QString();
}

// Writing the same text again returns before the signal, which keeps a two-way binding from
// looping. The fields made here have one text each; the three location fields have setters of
// their own because they must also update the text remembered for their mode.
#define ZELV_FORM_SETTER(setter, member)                                                                     \
    void AddSourceForm::setter(const QString& text) {                                                        \
        if (member == text) return;                                                                          \
        member = text;                                                                                       \
        Q_EMIT changed();                                                                                    \
    }
ZELV_FORM_SETTER(setNameField, m_name)
ZELV_FORM_SETTER(setServerField, m_server)
ZELV_FORM_SETTER(setAltServerField, m_altServer)
ZELV_FORM_SETTER(setUserField, m_user)
ZELV_FORM_SETTER(setSecretField, m_secret)
#undef ZELV_FORM_SETTER

void AddSourceForm::setPlaylistField(const QString& text) {
    if (m_playlist == text) return;
    m_playlist = text;
    // Keeps the remembered text in step with the field, so the entry for the current mode holds
    // what was typed last.
    m_remembered[int(Location::playlist)][int(modeOf(Location::playlist))] = text;
    Q_EMIT changed();
}

void AddSourceForm::setEpgField(const QString& text) {
    if (m_epg == text) return;
    m_epg = text;
    m_remembered[int(Location::epg)][int(modeOf(Location::epg))] = text;
    Q_EMIT changed();
}

void AddSourceForm::setCatalogField(const QString& text) {
    if (m_catalog == text) return;
    m_catalog = text;
    m_remembered[int(Location::catalog)][int(modeOf(Location::catalog))] = text;
    // Runs after the field and its memory are updated, since unwrapping reads the catalogue text
    // and may replace both, along with the kind of the form.
    onCatalogEdited();
    Q_EMIT changed();
}

void AddSourceForm::onCatalogEdited() {
    // The flag is up while the form itself fills the catalogue field, so that this text isn't
    // searched for a link. The save calls unwrapCatalogLink directly and isn't held back by it.
    if (m_catalogWatcherDetached) return;
    unwrapCatalogLink();
}

bool AddSourceForm::unwrapCatalogLink() {
    // An add link is looked for in a catalogue address alone, not in a file path. On success the
    // request has replaced the link text, and the form may have turned to another kind, such as
    // Xtream with its server and user filled in.
    if (m_kind != IptvSourceType::custom || modeOf(Location::catalog) != Mode::url) return false;
    const std::optional<ZelvSourceAddRequest> request = parseZelvSourceAddLinkText(m_catalog);
    if (!request) return false;
    // While editing only a catalogue link applies: the edit keeps the stored kind, so a link
    // of another kind would put a server address where a catalogue is read.
    if (isEditing() && request->type != IptvSourceType::custom) return false;
    m_catalogWatcherDetached = true;
    try {
        applyAddRequest(*request, true);
    } catch (...) {
        // Lowered before the exception goes on; left up, it would make onCatalogEdited ignore
        // every later edit.
        m_catalogWatcherDetached = false;
        throw;
    }
    m_catalogWatcherDetached = false;
    return true;
}

void AddSourceForm::setVodEnabled(bool on) {
    if (m_vodEnabled == on) return;
    m_vodEnabled = on;
    Q_EMIT changed();
}

QString AddSourceForm::tokenSubtitle() const {
    // Goes by the stored source, not by the token field, which is empty at the start of an edit
    // even when a token is kept.
    if (m_editing && !m_editing->password().value_or(QString()).trimmed().isEmpty())
        return l10n().apiKeySet();
    return QStringLiteral("Optional \u00b7 Authorization: Bearer \u2026");
}

QString AddSourceForm::catalogApiUrl() {
    // Without a web host there is no page to point to, and the empty result says so.
    if (zelvWebHost().isEmpty()) return QString();
    return u"https://" + zelvWebHost() + u"/catalog-api.html";
}

void AddSourceForm::setTokenExpanded(bool open) {
    if (m_tokenExpanded == open) return;
    m_tokenExpanded = open;
    Q_EMIT changed();
}

QString AddSourceForm::epgProviderKindName() const {
    if (!m_kind) return {};
    switch (*m_kind) {
    case IptvSourceType::m3u:
        return toName(LiveEpgProviderKind::playlist);
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
        return toName(LiveEpgProviderKind::iptvProvider);
    default:
        return toName(LiveEpgProviderKind::mediaServer);
    }
}

QVariantList AddSourceForm::epgOptions() const {
    QVariantList out;
    if (!m_library) return out;
    for (const IptvSource& s : m_library->sources().sources()) {
        // Just guide sources can be attached, and the one being edited is left out so that it
        // can't be offered to itself.
        if (s.type() != IptvSourceType::xmltv) continue;
        if (m_editing && s.id() == m_editing->id()) continue;
        out.append(QVariantMap{{QStringLiteral("id"), s.id()}, {QStringLiteral("name"), s.name()}});
    }
    return out;
}

// ---- guide ----

void AddSourceForm::setEpgChoice(const QString& input, const QString& sourceId) {
    const std::optional<LiveEpgInput> value = liveEpgInputFromName(input);
    if (!value) return;
    m_epgInput = *value;
    const std::optional<QString> id = sourceId.isEmpty() ? std::nullopt : std::optional<QString>(sourceId);
    // Switching the guide off keeps the attachment it had.
    if (!(*value == LiveEpgInput::off && !id)) m_epgSourceId = id;
    Q_EMIT changed();
}

LiveEpgSaveFields AddSourceForm::epgSaveFields() const {
    // Works on a copy of the choice, so a fallback below affects what is saved and not what the
    // form shows.
    LiveEpgInput input = m_epgInput;
    if (input == LiveEpgInput::attached) {
        const QString id = m_epgSourceId.value_or(QString()).trimmed();
        bool found = false;
        // The attachment has to name a guide source that exists now. A blank id, a missing
        // library, or an id that belongs to another kind of source counts as not found.
        if (!id.isEmpty() && m_library)
            for (const IptvSource& s : m_library->sources().sources())
                if (s.id() == id && s.type() == IptvSourceType::xmltv) found = true;
        // The guide source was removed meanwhile: the provider's guide stands in.
        if (!found) input = LiveEpgInput::provider;
    }
    return liveEpgSaveFields(m_epgSourceId, input, m_epg);
}

// ---- colour ----

void AddSourceForm::pickColor(const QString& color) {
    // The colour is stored at once, without waiting for a save, which is why it needs a source
    // that already exists. An empty text removes the colour.
    if (!m_editing || !m_library) return;
    m_color = color.isEmpty() ? std::nullopt : std::optional<QString>(color);
    Q_EMIT changed();
    m_scope.start(m_library->sources().setSourceColor(m_editing->id(), m_color));
}

// ---- titles ----

QString AddSourceForm::formTitle() const {
    const AppLocalizations& t = l10n();
    if (isEditing()) return t.editSource();
    if (!m_kind) return t.addSource();
    if (*m_kind == IptvSourceType::plex) {
        // Plex has several views under one kind, so its title follows the view; the other kinds
        // have one title each.
        const QString view = plexView();
        if (view == u"servers") return t.choosePlexServer();
        if (view == u"waiting") return t.signInWithPlex();
        if (view == u"manual") return t.addPlexManual();
        return t.addPlex();
    }
    switch (*m_kind) {
    case IptvSourceType::m3u:
        return t.addM3uPlaylist();
    case IptvSourceType::xtream:
        return t.addXtreamSource();
    case IptvSourceType::stalker:
        return t.addStalkerSource();
    case IptvSourceType::xmltv:
        return t.addXmltvEpg();
    case IptvSourceType::custom:
        return t.addJsonCatalog();
    case IptvSourceType::jellyfin:
        return t.addJellyfin();
    case IptvSourceType::emby:
        return t.addEmby();
    case IptvSourceType::plex:
        return t.addPlex();
    }
    return t.addSource();
}

QString AddSourceForm::saveLabel() const {
    const AppLocalizations& t = l10n();
    if (m_saving) return t.addingSource();
    // A form with no kind chosen yet takes the label of an M3U source.
    switch (m_kind.value_or(IptvSourceType::m3u)) {
    case IptvSourceType::m3u:
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
    case IptvSourceType::xmltv:
        return t.saveAndSyncInBackground();
    default:
        return t.saveAndSync();
    }
}

// ---- saving ----

QString AddSourceForm::formatError(const AppLocalizations& t, const std::exception_ptr& error) {
    return describeCaughtError(error, t.proxyHandshakeFailed());
}

QString AddSourceForm::localizedMismatch(const AppLocalizations& t, const SourceKindMismatchException& e) {
    using E = SourceContentExpectation;
    using D = SourceContentKind;
    if (e.expected() == E::m3uPlaylist && e.detected() == D::jsonCatalog)
        return t.looksLikeJsonCatalogSuggest();
    if (e.expected() == E::jsonCatalog && e.detected() == D::iptvM3u) return t.looksLikeM3uPlaylistSuggest();
    if (e.expected() == E::m3uPlaylist && e.detected() == D::hlsPlaylist)
        return t.looksLikeHlsStreamSuggest();
    if (e.expected() == E::m3uPlaylist && e.detected() == D::xtreamCodes) return t.looksLikeXtreamSuggest();
    // Pairs without a text of their own show the exception's message. XMLTV content is among them,
    // though switchLabel does have a button for it.
    return e.message();
}

QString AddSourceForm::switchLabel() const {
    // An edit offers no switch, as its kind is fixed. Each pair given a label below needs its
    // branch in applyMismatchSuggestion, which would otherwise return without doing anything when
    // the button is pressed.
    if (!m_mismatch || isEditing()) return {};
    using E = SourceContentExpectation;
    using D = SourceContentKind;
    const Mismatch& m = *m_mismatch;
    const AppLocalizations& t = l10n();
    if (m.expected == E::m3uPlaylist && m.detected == D::jsonCatalog) return t.addAsJsonCatalog();
    if (m.expected == E::jsonCatalog && m.detected == D::iptvM3u) return t.addAsM3uPlaylist();
    if ((m.expected == E::m3uPlaylist || m.expected == E::jsonCatalog) && m.detected == D::xmlEpg)
        return t.addAsXmltvEpg();
    if (m.expected == E::m3uPlaylist && m.detected == D::xtreamCodes) return t.addAsXtreamSource();
    return {};
}

bool AddSourceForm::offersContinueAsM3u() const {
    return m_mismatch && m_mismatch->allowsContinueAsM3u;
}

void AddSourceForm::applyMismatchSuggestion() {
    if (!m_mismatch || m_saving || isEditing()) return;
    using E = SourceContentExpectation;
    using D = SourceContentKind;
    const Mismatch m = *m_mismatch;
    if (m.expected == E::m3uPlaylist && m.detected == D::jsonCatalog) {
        m_kind = IptvSourceType::custom;
        const bool detached = std::exchange(m_catalogWatcherDetached, true);
        // The address moves to the field the new kind reads, with its mode worked out afresh; the
        // playlist field keeps its text as well.
        applyLocation(m_playlist, Location::catalog);
        m_catalogWatcherDetached = detached;
    } else if (m.expected == E::jsonCatalog && m.detected == D::iptvM3u) {
        m_kind = IptvSourceType::m3u;
        applyLocation(m_catalog, Location::playlist);
    } else if ((m.expected == E::m3uPlaylist || m.expected == E::jsonCatalog) && m.detected == D::xmlEpg) {
        // Has to be read before the kind changes, because the kind tells which of the two fields
        // holds the address.
        const QString text = m_kind == IptvSourceType::custom ? m_catalog : m_playlist;
        m_kind = IptvSourceType::xmltv;
        applyLocation(text, Location::epg);
    } else if (m.expected == E::m3uPlaylist && m.detected == D::xtreamCodes) {
        // Fills the Xtream form and leaves the save to the user, who checks it first.
        m_kind = IptvSourceType::xtream;
        // If no account can be read from the address, the form still turns to Xtream and keeps the
        // server, user and password it had. A detected address without a user or password replaces
        // the server alone.
        if (const std::optional<DetectedXtreamUrl> found = tryDetectXtreamUrl(m_playlist.trimmed())) {
            m_server = found->serverUrl;
            if (found->username) m_user = *found->username;
            if (found->password) m_secret = *found->password;
            m_acceptXtreamPlaylistExport = false;
        }
        clearErrors();
        Q_EMIT changed();
        return;
    } else {
        return;
    }
    // The old mismatch goes before the save starts, and the save reads the new kind. If the
    // content doesn't fit that one either, a new mismatch takes its place.
    clearErrors();
    Q_EMIT changed();
    save();
}

void AddSourceForm::continueAsM3u() {
    if (!offersContinueAsM3u() || m_saving) return;
    // The next save hands this on with the M3U source, whether it adds one or updates one. It
    // stays set after that save, so a retry doesn't need the question answered again.
    m_acceptXtreamPlaylistExport = true;
    save();
}

void AddSourceForm::save() {
    if (m_saving) return;
    // Started in the form's scope, which the destructor disposes.
    m_scope.start(saveSource());
}

QCoro::Task<> AddSourceForm::saveSource() {
    if (!m_kind || m_saving || !m_library) co_return;
    // Comes before the kind is used below, since a link still in the catalogue field can turn the
    // form to another kind, and the save must follow that one.
    unwrapCatalogLink();
    // Taken before the first await, while the form certainly exists; as a local of the coroutine
    // it can still be read after the form has gone.
    LivenessToken alive = m_scope.token();
    m_saving = true;
    clearErrors();
    Q_EMIT changed();
    // The guide fields are fixed at this point, so later changes to the guide choice don't reach
    // the save already running.
    const LiveEpgSaveFields guide = epgSaveFields();
    std::exception_ptr failure;
    std::optional<Mismatch> mismatch;
    QString mismatchText;
    // Both kinds of failure are kept in locals, so that success, mismatch and error all pass the
    // same liveness check before a member is written.
    try {
        if (m_editing)
            co_await runUpdate(*m_editing, guide);
        else
            co_await runAdd(*m_kind, guide);
    } catch (const SourceKindMismatchException& e) {
        mismatch = Mismatch{e.expected(), e.detected(), e.allowsContinueAsM3u()};
        mismatchText = localizedMismatch(l10n(), e);
    } catch (...) {
        failure = std::current_exception();
    }
    // The form may have been destroyed during the await, and from then on no member may be read or
    // written.
    if (!alive) co_return;
    m_saving = false;
    if (mismatch) {
        m_mismatch = mismatch;
        m_error = mismatchText;
    } else if (failure) {
        m_error = formatError(l10n(), failure);
    }
    Q_EMIT changed();
    // Sent last, when the saving flag is down and the change is announced, so a listener that
    // closes the form finds it settled. A failed save doesn't send it, which leaves the form open
    // with its error.
    if (!mismatch && !failure) Q_EMIT finished(true);
}

// Takes the guide by value, so the coroutine has its own copy while it waits. The kind decides
// which fields are read; text left in fields of other kinds isn't sent.
QCoro::Task<> AddSourceForm::runAdd(IptvSourceType kind, LiveEpgSaveFields guide) {
    LibraryProvider* library = m_library;
    SourcesTheme& sources = library->sources();
    SourceAddOptions options;
    // A guide address or id of spaces alone is passed as none. The XMLTV and catalogue branches
    // don't use these options, as they take no attached guide.
    options.epgUrl = trimmedOrNone(guide.epgUrl);
    options.epgSourceId = trimmedOrNone(guide.epgSourceId);
    options.epgEnabled = guide.epgEnabled;
    switch (kind) {
    case IptvSourceType::m3u:
        options.acceptXtreamPlaylistExport = m_acceptXtreamPlaylistExport;
        co_await sources.addM3uSource(m_name, m_playlist, options);
        break;
    case IptvSourceType::xtream:
        options.vodEnabled = m_vodEnabled;
        // The alternate server is passed as none when empty, while the password goes as typed,
        // even if it is empty.
        co_await sources.addXtreamSource(m_server, noneWhenEmpty(m_altServer), m_name, m_user, m_secret,
                                         options);
        break;
    case IptvSourceType::stalker:
        // The user field comes first here, ahead of the name and the server, and the password is
        // optional.
        co_await sources.addStalkerSource(m_user, m_name, m_server, noneWhenEmpty(m_secret), options);
        break;
    case IptvSourceType::xmltv:
        co_await sources.addXmltvSource(m_epg, m_name);
        break;
    case IptvSourceType::custom:
        co_await sources.addCustomCatalogSource(m_catalog, m_name, noneWhenEmpty(m_secret));
        break;
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex: {
        MediaServerAddOptions server;
        // A Plex server takes its token alone; its user name comes from the account.
        if (kind != IptvSourceType::plex) server.username = m_user;
        server.epgUrl = guide.epgUrlOrNull();
        server.epgSourceId = guide.epgSourceIdOrNull();
        server.epgEnabled = guide.epgEnabled;
        co_await sources.addMediaServerSource(m_name, m_secret, m_server, kind, server);
        break;
    }
    }
}

// Branches on the stored source's type, not on the form's kind, and takes the source by value so
// that its id and type stay readable across the await. Texts go over as typed, empty ones
// included, and fields that don't belong to the type are left unset in the edit.
QCoro::Task<> AddSourceForm::runUpdate(IptvSource source, LiveEpgSaveFields guide) {
    SourceEdit edit;
    switch (source.type()) {
    case IptvSourceType::m3u:
        edit.playlistUrl = m_playlist;
        edit.acceptXtreamPlaylistExport = m_acceptXtreamPlaylistExport;
        break;
    case IptvSourceType::xtream:
        edit.serverUrl = m_server;
        edit.username = m_user;
        edit.password = m_secret;
        edit.alternateServerUrl = m_altServer;
        edit.vodEnabled = m_vodEnabled;
        break;
    case IptvSourceType::stalker:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        edit.serverUrl = m_server;
        edit.username = m_user;
        edit.password = m_secret;
        break;
    case IptvSourceType::xmltv:
        edit.epgUrl = m_epg;
        break;
    case IptvSourceType::custom:
        edit.playlistUrl = m_catalog;
        edit.password = m_secret;
        break;
    }
    // For a type that canAttachEpg refuses, the guide fields stay as the switch above left them.
    if (canAttachEpg(source.type())) {
        edit.epgUrl = guide.epgUrl;
        edit.epgSourceId = guide.epgSourceId;
        edit.epgEnabled = guide.epgEnabled;
    }
    co_await m_library->sources().updateSourceDetails(m_name, source.id(), edit);
}

} // namespace zelv

namespace zelv {

LibraryProvider* AddSourceForm::library() const {
    return m_library;
}

} // namespace zelv
