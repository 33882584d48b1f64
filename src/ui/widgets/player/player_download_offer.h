#pragma once

// What the player offers to keep what plays: a recording of the channel's archive (the
// programme on air with its pads, or a span the user picks when no programme is known), else a
// download of the title itself. The top bar shows it as a button, the settings panel as a row;
// both run the same choice.

#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelv {

class DvrPadDialogState;
class PlaybackProvider;

enum class PlayerDownloadChoice { none, recordProgramme, recordArchive, download };

struct PlayerDownloadFacts {
    bool channel = false;
    bool programme = false;
    bool channelHasCatchup = false;
    bool programmeHasArchive = false;
    // Not live, not a series, not a local file, and a download the manager can fetch (or one
    // it already has).
    bool downloadAvailable = false;
};

// A channel and a programme with an archive to read it from record that programme; a catch-up
// channel without a known programme records a span; otherwise a title that can be downloaded
// (never a live channel) is.
PlayerDownloadChoice playerDownloadChoice(const PlayerDownloadFacts& facts);

class PlayerDownloadOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/widgets/download/dvr_pad_dialog_state.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // "record" (a recording of the archive), "download" (the title) or "".
    Q_PROPERTY(QString choice READ choiceName NOTIFY changed)
    // The top bar's download status button (icon form): {key, color, glyph, label, tooltip, …}.
    Q_PROPERTY(QVariantMap downloadButton READ downloadButton NOTIFY changed)
    // The browse panel's labelled form of it.
    Q_PROPERTY(QVariantMap labelledDownloadButton READ labelledDownloadButton NOTIFY changed)
    // The settings row: "Download for offline" or the download status label, and its value.
    Q_PROPERTY(QString rowLabel READ rowLabel NOTIFY changed)
    Q_PROPERTY(QString rowValue READ rowValue NOTIFY changed)
    // The padded programme dialog while it is open.
    Q_PROPERTY(zelv::DvrPadDialogState* padDialog READ padDialog NOTIFY padDialogChanged)

public:
    explicit PlayerDownloadOffer(QObject* parent = nullptr);
    ~PlayerDownloadOffer() override;

    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    PlayerDownloadChoice choice() const;
    QString choiceName() const;
    QVariantMap downloadButton() const;
    QVariantMap labelledDownloadButton() const;
    QString rowLabel() const;
    QString rowValue() const;
    DvrPadDialogState* padDialog() const { return m_padDialog.get(); }

    // Runs the choice: the padded programme dialog, the record dialog, or the download (a copy
    // already there plays, one on its way opens "/downloads", anything else is queued).
    Q_INVOKABLE void activate();

Q_SIGNALS:
    void playbackChanged();
    void changed();
    void padDialogChanged();

private:
    struct Subject {
        std::optional<MediaItem> item;
        std::optional<MediaItem> channel;
        std::optional<EpgProgram> programme;
        PlayerDownloadFacts facts;
    };
    Subject subject() const;
    void refresh();
    void openPadDialog(MediaItem channel, EpgProgram programme);

    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    // What the bar and the row show, compared so a tick changes nothing.
    QString m_shownKey;
    std::unique_ptr<DvrPadDialogState, QScopedPointerDeleteLater> m_padDialog;
    TaskScope m_scope;
};

} // namespace zelv
