#pragma once

// The state of the add/edit source sheet: the chosen kind, the shared text fields, the three
// locations with the text each mode remembers, the guide choice, and the save with its
// content-mismatch suggestions. Every change of the library goes through its sources theme.

#include "foundation/async/task_scope.h"
#include "ingest/iptv/source_content_sniff.h"
#include "models/iptv_source.h"
#include "models/live_epg_input.h"
#include "services/deep_links/zelv_source_link.h"
#include "services/media_servers/media_server_client.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace zelv {

class AppLocalizations;
class LibraryProvider;

class AddSourceForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool editing READ isEditing NOTIFY changed)
    Q_PROPERTY(QString nameField READ nameField WRITE setNameField NOTIFY changed)
    Q_PROPERTY(QString playlistField READ playlistField WRITE setPlaylistField NOTIFY changed)
    Q_PROPERTY(QString epgField READ epgField WRITE setEpgField NOTIFY changed)
    Q_PROPERTY(QString serverField READ serverField WRITE setServerField NOTIFY changed)
    Q_PROPERTY(QString altServerField READ altServerField WRITE setAltServerField NOTIFY changed)
    Q_PROPERTY(QString userField READ userField WRITE setUserField NOTIFY changed)
    Q_PROPERTY(QString secretField READ secretField WRITE setSecretField NOTIFY changed)
    Q_PROPERTY(QString catalogField READ catalogField WRITE setCatalogField NOTIFY changed)
    Q_PROPERTY(QString playlistMode READ playlistMode NOTIFY changed)
    Q_PROPERTY(QString epgMode READ epgMode NOTIFY changed)
    Q_PROPERTY(QString catalogMode READ catalogMode NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasMismatch READ hasMismatch NOTIFY changed)
    // The mismatch's switch button ("" when none applies) and its continue button.
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY changed)
    Q_PROPERTY(bool offersContinueAsM3u READ offersContinueAsM3u NOTIFY changed)
    Q_PROPERTY(QString epgInput READ epgInputName NOTIFY changed)
    Q_PROPERTY(QString epgSourceId READ epgSourceIdText NOTIFY changed)
    Q_PROPERTY(QString epgProviderKind READ epgProviderKindName NOTIFY changed)
    // Every XMLTV source but the edited one, in library order: [{id, name}].
    Q_PROPERTY(QVariantList epgOptions READ epgOptions NOTIFY changed)
    Q_PROPERTY(bool vodEnabled READ vodEnabled WRITE setVodEnabled NOTIFY changed)
    Q_PROPERTY(bool tokenExpanded READ tokenExpanded WRITE setTokenExpanded NOTIFY changed)
    // The access-token section's subtitle: "API key set" while editing a catalogue whose stored
    // token is not blank, whether the section is open or not.
    Q_PROPERTY(QString tokenSubtitle READ tokenSubtitle NOTIFY changed)
    // The catalogue API's documentation page on the maker's web site.
    Q_PROPERTY(QString catalogApiUrl READ catalogApiUrl CONSTANT)
    Q_PROPERTY(QString color READ colorText NOTIFY changed)
    Q_PROPERTY(QString formTitle READ formTitle NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    // The Plex form's view: "landing", "waiting", "servers" or "manual".
    Q_PROPERTY(QString plexView READ plexView NOTIFY changed)
    Q_PROPERTY(QString plexCode READ plexCode NOTIFY changed)
    // The account's servers: [{name, subtitle}], in the account's order.
    Q_PROPERTY(QVariantList plexServers READ plexServerRows NOTIFY changed)
    Q_PROPERTY(bool plexSignedIn READ plexSignedIn NOTIFY changed)

public:
    enum class Location { playlist, epg, catalog };
    enum class Mode { url, file };

    explicit AddSourceForm(QObject* parent = nullptr);
    ~AddSourceForm() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);

    // ---- opening ----
    // Edits the source of that id; false (nothing changes) when the library has none.
    Q_INVOKABLE bool openForEdit(const QString& sourceId);
    void prefillFromSource(const IptvSource& source);
    // Fills the form from an add-source request; a type other than custom, m3u, xtream or
    // stalker changes nothing.
    void applyAddRequest(const ZelvSourceAddRequest& request, bool fillNameIfEmpty = false);
    // The prefill of an opener (an add-source link): {type, url, name, epgUrl, username,
    // password, alternateServerUrl}; ignored while editing.
    Q_INVOKABLE void applyPrefill(const QVariantMap& prefill);

    // ---- the type picker and the frame ----
    Q_INVOKABLE void chooseKind(const QString& kind);
    // Add mode: back to the type picker. Edit mode: the sheet closes with false.
    Q_INVOKABLE void back();

    // ---- locations ----
    Q_INVOKABLE void switchLocationMode(const QString& location, const QString& mode);
    // A file from the picker (a file: URL); an empty one changes nothing.
    Q_INVOKABLE void pickedFile(const QString& location, const QUrl& file);
    void applyLocation(const QString& text, Location location);
    // The name a picked file gives a blank display name: its file name without the kind's
    // extension (matched in any case; the first that matches wins).
    static QString displayNameFromFile(const QString& fileName, Location location);

    // ---- guide ----
    // What the guide picker reports: the input ("off", "provider", "urlOrFile", "attached") and
    // its value (the attached source's id; empty for none).
    Q_INVOKABLE void setEpgChoice(const QString& input, const QString& sourceId);
    LiveEpgSaveFields epgSaveFields() const;

    // ---- colour (edit mode): applies at once ----
    Q_INVOKABLE void pickColor(const QString& color);

    // ---- saving ----
    Q_INVOKABLE void save();
    QCoro::Task<> saveSource();
    Q_INVOKABLE void applyMismatchSuggestion();
    Q_INVOKABLE void continueAsM3u();
    static QString localizedMismatch(const AppLocalizations& l10n, const SourceKindMismatchException& e);
    static QString formatError(const AppLocalizations& l10n, const std::exception_ptr& error);

    // ---- Plex ----
    Q_INVOKABLE void plexSignIn();
    QCoro::Task<> startPlexSignIn();
    // Opens the PIN's sign-in page again; a browser that can't be opened leaves the manual text.
    Q_INVOKABLE void plexOpenSignIn();
    // Lets the PIN poll check at once (the "I'm back" button, and the return to the app).
    Q_INVOKABLE void plexNudge();
    Q_INVOKABLE void plexUseServerUrlToken();
    // Edit mode: from the URL + token view to the landing view, to sign in again.
    Q_INVOKABLE void plexShowLanding();
    // Cancel of the waiting view and the server picker: the landing view.
    Q_INVOKABLE void plexCancel();
    Q_INVOKABLE void plexPickServer(int index);
    Q_INVOKABLE void plexPickFastLive();
    QCoro::Task<> pickPlexServer(PlexServerResource server);
    QCoro::Task<> pickPlexFastLive();
    void resetPlexFlow();
    // The subtitle of a server tile: "Owned · online · 3 connections".
    static QString plexServerSubtitle(const PlexServerResource& server);
    // The name a blank display name takes from the account's servers.
    static QString proposedPlexName(const QList<PlexServerResource>& servers);
    // The stored name of a chosen server: the display name, unless blank or another listed
    // server's name. And of the free service: the display name, unless blank, the service's
    // own name or a server's.
    static QString plexServerSourceName(const QString& displayName, const QList<PlexServerResource>& listed,
                                        const PlexServerResource& chosen);
    static QString plexFastLiveName(const QString& displayName, const QList<PlexServerResource>& listed,
                                    const QString& serviceName);
    // The browser text when no browser could be opened.
    static QString plexBrowserFailedText();
    QString plexView() const;
    QString plexCode() const { return m_plexPin ? m_plexPin->code : QString(); }
    QVariantList plexServerRows() const;
    bool plexSignedIn() const { return !m_plexAccountToken.isEmpty(); }
    bool plexWaiting() const { return m_plexWaiting; }
    bool plexCancelled() const { return m_plexCancelled; }
    const std::optional<QList<PlexServerResource>>& plexServerList() const { return m_plexServers; }

    // ---- fields ----
    std::optional<IptvSourceType> kindType() const { return m_kind; }
    QString kind() const;
    bool isEditing() const { return m_editing.has_value(); }
    const std::optional<IptvSource>& editingSource() const { return m_editing; }
    QString nameField() const { return m_name; }
    void setNameField(const QString& text);
    QString playlistField() const { return m_playlist; }
    void setPlaylistField(const QString& text);
    QString epgField() const { return m_epg; }
    void setEpgField(const QString& text);
    QString serverField() const { return m_server; }
    void setServerField(const QString& text);
    QString altServerField() const { return m_altServer; }
    void setAltServerField(const QString& text);
    QString userField() const { return m_user; }
    void setUserField(const QString& text);
    QString secretField() const { return m_secret; }
    void setSecretField(const QString& text);
    QString catalogField() const { return m_catalog; }
    void setCatalogField(const QString& text);
    Mode modeOf(Location location) const { return m_modes[int(location)]; }
    QString playlistMode() const { return modeName(Location::playlist); }
    QString epgMode() const { return modeName(Location::epg); }
    QString catalogMode() const { return modeName(Location::catalog); }
    bool saving() const { return m_saving; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasMismatch() const { return m_mismatch.has_value(); }
    QString switchLabel() const;
    bool offersContinueAsM3u() const;
    LiveEpgInput epgInputValue() const { return m_epgInput; }
    QString epgInputName() const { return toName(m_epgInput); }
    QString epgSourceIdText() const { return m_epgSourceId.value_or(QString()); }
    QString epgProviderKindName() const;
    QVariantList epgOptions() const;
    bool vodEnabled() const { return m_vodEnabled; }
    void setVodEnabled(bool on);
    bool tokenExpanded() const { return m_tokenExpanded; }
    QString tokenSubtitle() const;
    static QString catalogApiUrl();
    void setTokenExpanded(bool open);
    bool acceptXtreamPlaylistExport() const { return m_acceptXtreamPlaylistExport; }
    QString colorText() const { return m_color.value_or(QString()); }
    QString formTitle() const;
    QString saveLabel() const;

Q_SIGNALS:
    void changed();
    // The sheet closes with this result: true when a source was added or changed.
    void finished(bool added);

private:
    struct Mismatch {
        SourceContentExpectation expected;
        SourceContentKind detected;
        bool allowsContinueAsM3u;
    };
    QString modeName(Location location) const;
    QString& textOf(Location location);
    void clearErrors();
    void onCatalogEdited();
    // Applies an add-source link typed into the catalogue location (custom kind, URL mode).
    bool unwrapCatalogLink();
    QCoro::Task<> runAdd(IptvSourceType kind, LiveEpgSaveFields guide);
    QCoro::Task<> runUpdate(IptvSource source, LiveEpgSaveFields guide);
    QCoro::Task<> finishPlexSignIn(QString token);
    void plexFailed(const std::exception_ptr& error);
    void onApplicationStateChanged(Qt::ApplicationState state);

    QPointer<LibraryProvider> m_library;
    std::optional<IptvSource> m_editing;
    std::optional<IptvSourceType> m_kind;
    QString m_name, m_playlist, m_epg, m_server, m_altServer, m_user, m_secret, m_catalog;
    Mode m_modes[3] = {Mode::url, Mode::url, Mode::url};
    // Per location: the text of its URL mode and of its file mode.
    QString m_remembered[3][2];
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<Mismatch> m_mismatch;
    bool m_acceptXtreamPlaylistExport = false;
    std::optional<QString> m_epgSourceId;
    LiveEpgInput m_epgInput = LiveEpgInput::provider;
    bool m_vodEnabled = true;
    bool m_tokenExpanded = false;
    std::optional<QString> m_color;
    // The catalogue watcher is detached while the form writes the field itself.
    bool m_catalogWatcherDetached = false;
    // The Plex flow.
    bool m_plexManual = false;
    bool m_plexWaiting = false;
    bool m_plexCancelled = false;
    std::optional<PlexPinRequest> m_plexPin;
    std::optional<QList<PlexServerResource>> m_plexServers;
    QString m_plexAccountToken;
    std::shared_ptr<PlexAuthWake> m_plexWake = std::make_shared<PlexAuthWake>();
    TaskScope m_scope;
};

} // namespace zelv
