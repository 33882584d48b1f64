#pragma once

// The session's HLS quality: the plan of the master it opened, the qualities the pickers offer
// (the master's variants, else the engine's video tracks), and a pick carried out in place when
// the engine plays the master itself (its variants are then video tracks of one stream), else by
// reopening the right address where playback stands.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "models/playback/hls_master.h"
#include "models/playback/hls_quality_switch.h"
#include "models/playback/video_output_size.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class PlaybackProvider;
struct PlaybackState;

// One entry of a quality picker: "auto", "hls:<variant address>", or an engine track id.
struct VideoTrackOption {
    QString id;
    QString title{};
    std::optional<int> width{};
    std::optional<int> height{};
    std::optional<int64_t> bitrate{};
};

class HlsQualitySession final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDemuxerWait{10000};
    static constexpr std::chrono::milliseconds kDemuxerPoll{150};
    static constexpr std::chrono::milliseconds kVerifyWait{12000};
    static constexpr std::chrono::milliseconds kVerifyPoll{200};
    static inline const QString kAuto = QStringLiteral("auto");
    static inline const QString kVariantPrefix = QStringLiteral("hls:");

    explicit HlsQualitySession(PlaybackProvider& playback);
    ~HlsQualitySession() override;

    // ---- the plan ----
    // Keeps a lock across a reopen of the same master when its variant is offered again.
    void applyHlsPlaybackPlan(const HlsPlaybackPlan& plan);
    void clearHlsQualitySession();
    // The prepared item and address for a plan: its renditions merged into the item's tracks,
    // the locked variant's address for a demuxed master.
    QString openUrlFor(const HlsPlaybackPlan& plan) const;
    bool playingHlsMasterUrl() const;

    // ---- the pickers ----
    QList<VideoTrackOption> selectableVideoTracks() const;
    QString selectedVideoTrackId() const;
    bool hasSelectableVideo() const { return selectableVideoTracks().size() >= 2; }
    // The engine's video tracks, highest first.
    QList<VideoTrackOption> demuxerVideoTracks() const;
    QCoro::Task<> setVideoTrack(QString id);

    // ---- carrying a pick out ----
    QCoro::Task<> setHlsQualityLocked(QString variantUrl);
    QCoro::Task<> setHlsQualityAuto();
    // True when the switch was issued to the engine.
    QCoro::Task<bool> applyHlsQualityInPlace(bool automatic, std::optional<QString> variantUrl);
    QCoro::Task<bool> verifyHlsQualityApplied(bool automatic, std::optional<int> wantedHeight,
                                              std::optional<QString> wantedId);
    // Reopens the address where playback stands (at the live edge for live).
    QCoro::Task<> reloadAtCurrentPosition(QString address);
    // After a libmpv open of the master: the chosen quality again.
    void reapplyAfterOpen();

    // ---- the output pin ----
    // The largest picture the stream can deliver: the plan's largest variant when it is at
    // least the engine's picture, else the engine's; never smaller than the pin.
    std::optional<VideoOutputSize> desiredVideoOutputPin() const;
    // Stores a new pin for the video surface to render at (the surface follows the session).
    void maybePinVideoOutput();
    void resetVideoOutputPin();

    QList<HlsDemuxerVideo> hlsDemuxerVideos(bool forceRefresh = false);
    QCoro::Task<QList<HlsDemuxerVideo>> waitHlsDemuxerVideos();

    void dispose() { m_scope.dispose(); }

private:
    PlaybackState& state() const;
    QList<HlsDemuxerVideo> rememberHlsDemuxer(QList<HlsDemuxerVideo> videos);
    QCoro::Task<> setMpvVid(QString id);
    QCoro::Task<> runQualityRetune(QString address);
    std::optional<HlsVariant> variantFor(const QString& url) const;

    PlaybackProvider& m_playback;
    TaskScope m_scope;
};

} // namespace zelv
