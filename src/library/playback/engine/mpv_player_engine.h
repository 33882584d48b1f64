#pragma once

// The player engine over libmpv 0.35. Everything runs on the loop thread: the wakeup callback
// posts one drain of the event queue, commands and property writes are async requests awaited
// by their reply id, and the getters read the cache of observed properties. What belongs to one
// file (headers, user agent, RTSP transport, start) is written as file-local options from the
// on_load hook, so it never leaks into the next file. Until a video surface attaches, the
// engine decodes no video (vo=null, vid=no).

#include "library/playback/engine/file_tracks.h"
#include "library/playback/engine/player_engine.h"

#include <QHash>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <unordered_map>

struct mpv_event;
struct mpv_node;

namespace zelv {

class MpvCore;

class MpvPlayerEngine final : public PlayerEngine, public FileTracksReceiver {
    Q_OBJECT

public:
    // The error modules whose messages count as engine errors.
    static bool isReportedLogMessage(QStringView module, QStringView text);
    // The "ao" list a new engine starts with, from the output the last engine of this process
    // opened (empty: none yet) and how long ago: a device's driver is tried first, the others
    // after it; the null output (no device found) is trusted for a minute, after which the
    // devices are probed again. Empty: libmpv's own probe.
    static QString audioOutputsAfter(const QString& lastOpened, std::chrono::milliseconds age);
    // The output the last engine of this process opened; empty until one has.
    static QString lastAudioOutput();
    // An "alang" or "slang" value for language codes in order of preference. libmpv 0.35
    // compares a track's tag with each as it is, and files tag tracks in ISO 639-2: a two-letter
    // code is followed by those forms of it ("fr": "fr,fra,fre").
    static QString languageList(const QStringList& codes);

    // Throws PlayerEngineError when libmpv cannot be started.
    explicit MpvPlayerEngine(PlayerEngineOptions options);
    ~MpvPlayerEngine() override;

    QCoro::Task<> open(MediaRequest request) override;
    void setNextFileTracks(FileTracks tracks) override { m_nextTracks = std::move(tracks); }
    // Two names are handled here, for libmpv 0.35: "deinterlace" = "auto" follows the
    // interlaced flag of the frames, and "fonts-dir" relinks the private fonts folder.
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<> command(QStringList args) override;
    QVariant property(const QString& name) const override;

    bool playing() const override { return m_playing; }
    bool buffering() const override { return m_buffering; }
    bool completed() const override { return m_completed; }
    std::chrono::milliseconds position() const override { return m_position; }
    std::chrono::milliseconds duration() const override { return m_duration; }
    std::chrono::milliseconds buffer() const override { return m_buffer; }
    double rate() const override { return m_rate; }
    bool hasVideoOutput() const override { return m_videoOutput; }

    const PlayerEngineOptions& options() const { return m_options; }
    // The core, for the video surface that renders it.
    std::shared_ptr<MpvCore> core() const { return m_core; }
    // The private config folder holding only the fonts link; empty when there is none.
    QString configDir() const { return m_configDir; }
    // Called once the surface's render context exists: pictures go to it from now on.
    QCoro::Task<> attachVideoOutput();

    struct Reply;

private:
    struct ReplyAwaiter;

    void drain();
    // False when the engine went during the event's handling.
    bool handleEvent(const mpv_event& event, std::optional<double>* timePos);
    void onPropertyChanged(const QString& name, const mpv_node* value);
    void updateBuffering();
    QCoro::Task<> applyFileOptions(uint64_t hookId);
    QCoro::Task<> addFileTracks(uint64_t hookId);
    QCoro::Task<> applyDeinterlace();
    QCoro::Task<> setNode(QString name, const mpv_node* node);
    QCoro::Task<> commandNode(const mpv_node* node);
    ReplyAwaiter awaitReply(uint64_t id, int submitted);
    void completeReply(uint64_t id, int error);
    void linkFonts(const QString& fontsDir);

    PlayerEngineOptions m_options;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::atomic<bool> m_drainPosted{false};
    uint64_t m_nextReply = 1;
    std::unordered_map<uint64_t, std::shared_ptr<Reply>> m_replies;
    QHash<QString, QVariant> m_properties;
    QString m_configDir;
    // The file being opened and its file-local settings.
    std::optional<MediaRequest> m_request;
    // The tracks handed over for the next file, those of the file being opened, and those of
    // the file between its load and its first track pick.
    FileTracks m_nextTracks;
    FileTracks m_fileTracks;
    FileTracks m_loadingTracks;
    bool m_deinterlaceAuto = false;
    std::optional<bool> m_deinterlaceApplied;
    bool m_videoOutput = false;
    bool m_preloadHooked = false;
    bool m_playing = false;
    bool m_paused = true;
    bool m_coreIdle = true;
    bool m_pausedForCache = false;
    bool m_buffering = false;
    bool m_completed = false;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_buffer{0};
    double m_rate = 1.0;
    int m_width = 0;
    int m_height = 0;
};

class MpvPlayerEngineFactory final : public PlayerEngineFactory {
public:
    std::unique_ptr<PlayerEngine> create(const PlayerEngineOptions& options) override;
};

} // namespace zelv
