/*
 * Drives one libmpv core on a Qt event loop. libmpv's wakeup callback posts a single drain, which
 * empties the event queue and turns events into cached properties, signals, resumed coroutines and
 * hook work. Writes and commands go out asynchronously under a reply id; the coroutine that sent
 * one sleeps until its reply event arrives in a drain. A load pauses at hooks, where the request's
 * headers, languages, start and extra tracks are applied before libmpv goes on. Resumed code and
 * signal receivers may find the engine destroyed, so a shared alive flag is copied before waiting
 * or emitting and checked before members are touched again.
 */
#include "library/playback/engine/mpv_player_engine.h"

#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/engine/mpv_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>

#include <mpv/client.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"MpvEngine";

// Set before the core starts. The embedded engine reads no user config, scripts or watch-later
// state, and plays on without a sound card.
const std::pair<const char*, const char*> kCreationOptions[] = {
    {"vid", "no"},
    {"vo", "null"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"hr-seek-framedrop", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"cache", "yes"},
    // In memory, within the byte limits below. libmpv 0.35's disk cache needs a folder of its
    // own and then grows for as long as a file plays (append-only, never trimmed): a channel
    // left on for hours would fill the disk.
    {"cache-on-disk", "no"},
    {"hr-seek", "yes"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"title", "ZELV"},
    // The file left for the next one is closed at once: libmpv otherwise waits 100 ms for its
    // network reads to wind down before it cuts them, and every zap waited with it.
    {"demuxer-termination-timeout", "0"},
    {"demuxer-max-bytes", "33554432"},
    {"demuxer-max-back-bytes", "33554432"},
    {"demuxer-lavf-o", ""},
    {"sub-ass", "yes"},
    {"sub-visibility", "yes"},
    {"secondary-sub-visibility", "yes"},
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"resume-playback", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"audio-fallback-to-null", "yes"},
};

// Observed as nodes from the constructor on. Their changes fill m_properties, the only place
// property() reads, so a name missing here reads as an invalid value there, apart from width and
// height, which are derived from video-params.
const char* const kObserved[] = {
    "pause",
    "core-idle",
    "paused-for-cache",
    "time-pos",
    "duration",
    "demuxer-cache-time",
    "speed",
    "eof-reached",
    "track-list",
    "vid",
    "aid",
    "sid",
    "video-params",
    // Read by the statistics box only.
    "audio-params",
    "audio-bitrate",
    "video-frame-info/interlaced",
    "volume",
    "path",
    "current-ao",
};

// The audio output the last engine of this process opened, so the next one does not probe
// every driver again (on a host without sound that probe costs each open tens of ms).
struct AudioOutputMemory {
    // Guards driver and at together, so a reader never pairs a new driver with an old time.
    std::mutex mutex;
    QString driver;
    std::chrono::steady_clock::time_point at;
};
AudioOutputMemory& audioOutputMemory() {
    static AudioOutputMemory memory;
    return memory;
}
// The null output is remembered for less than this long after it was last reported. After that
// libmpv probes again, so a sound device that has appeared since can be found.
constexpr std::chrono::minutes kNullOutputTrusted{1};

// Copies the node deeply, recursing through arrays and maps, because libmpv's event data is valid
// only until the next mpv_wait_event. A null node or a format not listed, such as that of an
// unavailable property, gives an invalid QVariant.
QVariant toVariant(const mpv_node* node) {
    if (!node) return {};
    switch (node->format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node->u.string);
    case MPV_FORMAT_FLAG:
        return node->u.flag != 0;
    case MPV_FORMAT_INT64:
        return QVariant::fromValue<qint64>(node->u.int64);
    case MPV_FORMAT_DOUBLE:
        return node->u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList out;
        for (int i = 0; i < node->u.list->num; ++i)
            out.append(toVariant(&node->u.list->values[i]));
        return out;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap out;
        for (int i = 0; i < node->u.list->num; ++i)
            out.insert(QString::fromUtf8(node->u.list->keys[i]), toVariant(&node->u.list->values[i]));
        return out;
    }
    default:
        return {};
    }
}

// Seconds to whole milliseconds, rounded: 12.5 gives 12500. An invalid value reads as 0, and NaN,
// infinity and negative numbers are also turned into 0.
std::chrono::milliseconds millis(const QVariant& seconds) {
    const double value = seconds.toDouble();
    if (!std::isfinite(value) || value < 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(value * 1000.0));
}

// Keeps the UTF-8 bytes of a set of strings alive for one node.
class NodeStrings {
public:
    // The pointer stays good while this object lives: when the vector grows it moves the byte
    // arrays, and their character data stays where it is.
    const char* add(const QString& text) {
        m_bytes.push_back(text.toUtf8());
        return m_bytes.back().constData();
    }

private:
    std::vector<QByteArray> m_bytes;
};

QString errorText(int error) {
    return QString::fromUtf8(mpv_error_string(error));
}

// Engine texts may carry an address with credentials.
QString redacted(const QString& text) {
    return LogRedactor::instance().scrub(text);
}

// A line break would end a header early and make the rest read as another one; a NUL would cut the
// C string handed to libmpv.
bool hasControlCharacters(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

} // namespace

// The state of one request, shared by m_replies and the awaiter, so it outlives its removal from
// the map. It has room for one waiter.
struct MpvPlayerEngine::Reply {
    bool done = false;
    int error = 0;
    std::coroutine_handle<> waiter{};
};

struct MpvPlayerEngine::ReplyAwaiter {
    std::shared_ptr<Reply> reply;
    // A reply already complete, as after a refused submission, does not suspend the caller at all.
    bool await_ready() const noexcept { return reply->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { reply->waiter = handle; }
    int await_resume() const noexcept { return reply->error; }
};

// Module names must match exactly. From ffmpeg only lines that start with "tcp:" pass; its other
// errors are dropped and do not reach errorReported.
bool MpvPlayerEngine::isReportedLogMessage(QStringView module, QStringView text) {
    static const QStringView kModules[] = {u"file", u"vd", u"ad", u"cplayer", u"stream"};
    for (QStringView m : kModules)
        if (module == m) return true;
    return module == u"ffmpeg" && text.startsWith(u"tcp:");
}

// Builds the "ao" option for the next engine. "pulse" gives "pulse,", tried first with the other
// drivers as fallback; "null" aged 30 seconds gives "null" alone, with no probing; "null" aged two
// minutes, or nothing remembered, gives an empty text and the option is left unset.
QString MpvPlayerEngine::audioOutputsAfter(const QString& lastOpened, std::chrono::milliseconds age) {
    if (lastOpened.isEmpty()) return {};
    if (lastOpened == u"null"_s) return age < kNullOutputTrusted ? u"null"_s : QString();
    // The trailing comma lets libmpv go on to the drivers not named.
    return lastOpened + u',';
}

QString MpvPlayerEngine::lastAudioOutput() {
    AudioOutputMemory& memory = audioOutputMemory();
    std::lock_guard lock(memory.mutex);
    return memory.driver;
}

// Files may tag a language with two letters or either three-letter form, so each known two-letter
// code is followed by both: "de" gives "de,deu,ger", and "en" gives "en,eng" because the two forms
// are equal. The order of preference is kept, duplicates are dropped whatever their case, and
// other codes pass unchanged.
QString MpvPlayerEngine::languageList(const QStringList& codes) {
    QStringList out;
    const auto add = [&out](const QString& code) {
        if (!code.isEmpty() && !out.contains(code, Qt::CaseInsensitive)) out.append(code);
    };
    for (const QString& code : codes) {
        add(code);
        if (code.size() != 2) continue;
        const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part1);
        if (language == QLocale::AnyLanguage) continue;
        add(QLocale::languageToCode(language, QLocale::ISO639Part2T));
        add(QLocale::languageToCode(language, QLocale::ISO639Part2B));
    }
    return out.join(u',');
}

// Order matters: creation options, audio output and config folder are set before mpv_initialize,
// observers and hooks after it. When a step throws, the destructor does not run, but m_core is
// released as a member and the core is still destroyed.
MpvPlayerEngine::MpvPlayerEngine(PlayerEngineOptions options) : m_options(std::move(options)) {
    m_core = MpvCore::create();
    if (!m_core) throw PlayerEngineError("libmpv could not create a player");
    mpv_handle* h = m_core->handle();
    for (const auto& [name, value] : kCreationOptions)
        mpv_set_option_string(h, name, value);
    {
        // The block keeps the lock just for reading the memory; it is free again before libmpv
        // starts.
        AudioOutputMemory& memory = audioOutputMemory();
        std::lock_guard lock(memory.mutex);
        const QString outputs =
            audioOutputsAfter(memory.driver, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - memory.at));
        if (!outputs.isEmpty()) mpv_set_option_string(h, "ao", outputs.toUtf8().constData());
    }
    if (!m_options.fontsDir.isEmpty()) linkFonts(m_options.fontsDir);
    // linkFonts leaves m_configDir empty when it has no folder to offer, and then libmpv is told
    // to read no config folder at all.
    if (!m_configDir.isEmpty()) {
        // Only the fonts link lives there: no user config, scripts or profiles are read.
        mpv_set_option_string(h, "config", "yes");
        mpv_set_option_string(h, "config-dir", QFile::encodeName(m_configDir).constData());
    } else {
        mpv_set_option_string(h, "config", "no");
    }
    if (const int error = mpv_initialize(h); error < 0)
        throw PlayerEngineError("libmpv could not start: " + std::string(mpv_error_string(error)));
    mpv_request_log_messages(h, "error");
    // libmpv sends a first change event for each observed property, so the cache fills without
    // asking for values.
    for (const char* name : kObserved)
        mpv_observe_property(h, 0, name, MPV_FORMAT_NODE);
    // From here on each load stops at this hook until mpv_hook_continue is called with its id.
    mpv_hook_add(h, 0, "on_load", 0);
    mpv_set_wakeup_callback(
        h,
        [](void* data) {
            // Runs on a thread of libmpv's choosing, where calling back into libmpv is not
            // allowed. It therefore swaps the flag and posts; the events are handled on the
            // engine's own thread. While a drain is posted and has not begun, further wakeups add
            // nothing.
            auto* self = static_cast<MpvPlayerEngine*>(data);
            // One drain at a time empties the whole queue.
            if (!self->m_drainPosted.exchange(true))
                QMetaObject::invokeMethod(self, &MpvPlayerEngine::drain, Qt::QueuedConnection);
        },
        this);
}

// The alive flag falls first, so coroutines resumed below see it and throw or return without
// touching members.
MpvPlayerEngine::~MpvPlayerEngine() {
    *m_alive = false;
    mpv_handle* h = m_core->handle();
    // No callback runs once this returns; a posted drain dies with the object.
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    // The video surface may still hold the core, which would then play on after the engine is
    // gone; stopping ends playback now rather than when the last holder lets go.
    const char* stop[] = {"stop", nullptr};
    mpv_command_async(h, 0, stop);
    // Requests still waiting fail (their callers see the engine gone).
    auto replies = std::move(m_replies);
    // The loop walks a local map, so nothing a resumed coroutine does can disturb the iteration.
    // Each waiter is emptied before it is resumed, and so cannot be resumed twice.
    for (auto& [id, reply] : replies) {
        reply->done = true;
        reply->error = MPV_ERROR_UNINITIALIZED;
        if (reply->waiter) std::exchange(reply->waiter, {}).resume();
    }
}

// Makes <cacheDir>/mpv/fonts a link to the fonts folder and names <cacheDir>/mpv as the config
// folder. Failures are logged, not thrown: captions without these fonts do not stop the player.
void MpvPlayerEngine::linkFonts(const QString& fontsDir) {
    // libmpv 0.35 has no fonts option: the fonts folder is "fonts" in the config folder.
    if (m_options.cacheDir.isEmpty()) {
        ZelvLog::w(kTag, u"Caption fonts skipped: no cache folder"_s);
        return;
    }
    const QString dir = QDir(m_options.cacheDir).filePath(u"mpv"_s);
    const QString link = QDir(dir).filePath(u"fonts"_s);
    if (!QDir().mkpath(dir)) {
        ZelvLog::w(kTag, u"Caption fonts skipped: cannot create the engine folder"_s);
        return;
    }
    // Removes the earlier link, not the folder it points to. QFile::link does not overwrite, so a
    // link left from an earlier run would make the new one fail.
    QFile::remove(link);
    if (!QFileInfo(fontsDir).isDir() || !QFile::link(fontsDir, link)) {
        ZelvLog::w(kTag, u"Caption fonts skipped: cannot link the fonts folder"_s);
        m_configDir = dir;
        return;
    }
    m_configDir = dir;
}

// Turns a submitted request into something to co_await. A negative submission code means no reply
// event will come, so the reply is completed here with that code; otherwise it waits in m_replies
// for completeReply. Registering after submitting is sound because replies are read in a drain,
// which cannot run in between on this thread.
MpvPlayerEngine::ReplyAwaiter MpvPlayerEngine::awaitReply(uint64_t id, int submitted) {
    auto reply = std::make_shared<Reply>();
    if (submitted < 0) {
        reply->done = true;
        reply->error = submitted;
    } else {
        m_replies.emplace(id, reply);
    }
    return ReplyAwaiter{reply};
}

// An id without an entry is ignored, as for the destructor's stop command and for requests already
// answered.
void MpvPlayerEngine::completeReply(uint64_t id, int error) {
    auto it = m_replies.find(id);
    if (it == m_replies.end()) return;
    auto reply = it->second;
    // Erased before resuming: the waiter may send new requests, which change the map, or destroy
    // the engine. The local pointer keeps the reply alive meanwhile.
    m_replies.erase(it);
    reply->done = true;
    reply->error = error;
    if (reply->waiter) std::exchange(reply->waiter, {}).resume();
}

// The base of the property writes. libmpv copies the node while the request is submitted, so it
// need not outlive that call. Throws PlayerEngineError when libmpv refuses the write or the engine
// goes while it waits.
QCoro::Task<> MpvPlayerEngine::setNode(QString name, const mpv_node* node) {
    auto alive = m_alive;
    const uint64_t id = m_nextReply++;
    const QByteArray key = name.toUtf8();
    const int submitted = mpv_set_property_async(m_core->handle(), id, key.constData(), MPV_FORMAT_NODE,
                                                 const_cast<mpv_node*>(node));
    const int error = co_await awaitReply(id, submitted);
    // Checked before the error code: after the wait the engine may be gone, and only locals such
    // as alive and name may be used.
    if (!*alive) throw PlayerEngineError("engine released");
    if (error < 0) throw PlayerEngineError(redacted(name + u": "_s + errorText(error)).toStdString());
}

QCoro::Task<> MpvPlayerEngine::commandNode(const mpv_node* node) {
    auto alive = m_alive;
    const uint64_t id = m_nextReply++;
    const int submitted = mpv_command_node_async(m_core->handle(), id, const_cast<mpv_node*>(node));
    const int error = co_await awaitReply(id, submitted);
    if (!*alive) throw PlayerEngineError("engine released");
    if (error < 0) throw PlayerEngineError(errorText(error).toStdString());
}

// Two names are handled here instead of being passed straight on: deinterlace "auto" is worked out
// from the picture, and fonts-dir becomes a folder link. The rest go to libmpv as strings.
QCoro::Task<> MpvPlayerEngine::setProperty(QString name, QString value) {
    if (name == u"deinterlace"_s) {
        m_deinterlaceAuto = value == u"auto"_s;
        if (m_deinterlaceAuto) {
            // Forget what was last written, since an explicit value may have replaced it. With
            // "no" applied automatically, then "yes" set by hand, going back to auto on
            // progressive video would otherwise find "no" remembered and leave "yes" in place.
            m_deinterlaceApplied.reset();
            co_await applyDeinterlace();
            co_return;
        }
    }
    if (name == u"fonts-dir"_s) {
        if (m_options.cacheDir.isEmpty()) throw PlayerEngineError("no private folder for caption fonts");
        m_options.fontsDir = value;
        m_configDir.clear();
        linkFonts(value);
        // linkFonts only logs its failures, so the link itself is looked at to tell the caller.
        if (!QFileInfo(QDir(m_configDir).filePath(u"fonts"_s)).isSymLink())
            throw PlayerEngineError("the caption fonts folder cannot be linked");
        co_return;
    }
    NodeStrings strings;
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(strings.add(value));
    co_await setNode(name, &node);
}

// Writes yes or no to follow the interlaced flag of the current picture; a flag not yet reported
// counts as progressive. An empty m_deinterlaceApplied equals neither value, so the first call
// writes.
QCoro::Task<> MpvPlayerEngine::applyDeinterlace() {
    const bool interlaced = m_properties.value(u"video-frame-info/interlaced"_s).toBool();
    if (m_deinterlaceApplied == interlaced) co_return;
    // Recorded before the wait, so a change that arrives meanwhile is compared with the value
    // already on its way.
    m_deinterlaceApplied = interlaced;
    NodeStrings strings;
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(strings.add(interlaced ? u"yes"_s : u"no"_s));
    co_await setNode(u"deinterlace"_s, &node);
}

// Arguments travel as separate strings of an array node, so spaces or quotes in an address need no
// escaping. The strings, items and list live in this coroutine's frame while the command is
// submitted.
QCoro::Task<> MpvPlayerEngine::command(QStringList args) {
    if (args.isEmpty()) throw PlayerEngineError("empty command");
    NodeStrings strings;
    std::vector<mpv_node> items(args.size());
    for (qsizetype i = 0; i < args.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = const_cast<char*>(strings.add(args.at(i)));
    }
    mpv_node_list list{};
    list.num = static_cast<int>(items.size());
    list.values = items.data();
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    co_await commandNode(&node);
}

// Returns once libmpv has accepted the loadfile command; whether the file opens is told later by
// fileLoaded, or by errorReported and fileEnded. A request with a control character is refused
// before any state changes, so the tracks set for the next file are kept.
QCoro::Task<> MpvPlayerEngine::open(MediaRequest request) {
    for (const auto& [name, value] : std::as_const(request.headers))
        if (hasControlCharacters(name) || hasControlCharacters(value))
            throw PlayerEngineError("a header holds a line break or NUL");
    if (hasControlCharacters(request.userAgent) || hasControlCharacters(request.rtspTransport))
        throw PlayerEngineError("the user agent holds a line break or NUL");
    // The hook holds every later load for a turn of this loop: asked for once a file brings
    // tracks of its own.
    m_fileTracks = std::exchange(m_nextTracks, FileTracks());
    if (!m_preloadHooked && !m_fileTracks.isEmpty()) {
        mpv_hook_add(m_core->handle(), 0, "on_preloaded", 0);
        m_preloadHooked = true;
    }
    // Stored before the command is sent, because the on_load hook reads it.
    m_request = request;
    // A new file starts as not completed; otherwise updateBuffering would not count its idle wait
    // for data as buffering.
    m_completed = false;
    co_await command({u"loadfile"_s, request.url, u"replace"_s});
}

// The core starts with video off and a null output. The output and the decoder mode are set before
// the video track is switched on, so the track starts with both in place. Later calls do nothing,
// even while the first is still waiting.
QCoro::Task<> MpvPlayerEngine::attachVideoOutput() {
    if (m_videoOutput) co_return;
    m_videoOutput = true;
    co_await setProperty(u"vo"_s, u"libmpv"_s);
    co_await setProperty(u"hwdec"_s, m_options.softwareDecoding ? u"no"_s : u"auto-safe"_s);
    co_await setProperty(u"vid"_s, u"auto"_s);
}

// Answers the on_load hook. libmpv holds the load until the hook is continued, so refused options
// are logged instead of thrown and the end is reached while the engine lives. File-local options
// lapse with the file, so one channel's headers do not carry over to the next.
QCoro::Task<> MpvPlayerEngine::applyFileOptions(uint64_t hookId) {
    auto alive = m_alive;
    // A copy, as another open may replace m_request while the writes wait. The tracks are set
    // aside for on_preloaded for the same reason.
    const std::optional<MediaRequest> request = m_request;
    m_loadingTracks = m_fileTracks;
    if (request) {
        // Each write on its own: one the engine refuses leaves the others in place.
        const auto write = [this](QString name, QString value) -> QCoro::Task<> {
            try {
                co_await setProperty(u"file-local-options/"_s + name, value);
            } catch (const PlayerEngineError& e) {
                ZelvLog::w(kTag, u"File option failed: "_s + name, QString::fromUtf8(e.what()));
            }
        };
        // Sent as a list, one "Name: value" entry per header, because a comma inside a value would
        // split the plain string form.
        if (!request->headers.isEmpty()) {
            NodeStrings strings;
            std::vector<mpv_node> items(request->headers.size());
            for (qsizetype i = 0; i < request->headers.size(); ++i) {
                const auto& [name, value] = request->headers.at(i);
                items[i].format = MPV_FORMAT_STRING;
                items[i].u.string = const_cast<char*>(strings.add(name + u": "_s + value));
            }
            mpv_node_list list{};
            list.num = static_cast<int>(items.size());
            list.values = items.data();
            mpv_node node{};
            node.format = MPV_FORMAT_NODE_ARRAY;
            node.u.list = &list;
            try {
                co_await setNode(u"file-local-options/http-header-fields"_s, &node);
            } catch (const PlayerEngineError& e) {
                ZelvLog::w(kTag, u"File option failed: http-header-fields"_s, QString::fromUtf8(e.what()));
            }
        }
        // The write helper swallows the exception of a released engine, so the flag is checked
        // before each further step.
        if (*alive && !request->userAgent.isEmpty()) co_await write(u"user-agent"_s, request->userAgent);
        if (*alive && !request->rtspTransport.isEmpty())
            co_await write(u"rtsp-transport"_s, request->rtspTransport);
        if (*alive && !request->audioLanguages.isEmpty())
            co_await write(u"alang"_s, languageList(request->audioLanguages));
        if (*alive && !request->subtitleLanguages.isEmpty()) {
            // A list of exactly "no" turns subtitles off for this file; any other list is an order
            // of preference.
            if (request->subtitleLanguages == QStringList{u"no"_s})
                co_await write(u"sid"_s, u"no"_s);
            else
                co_await write(u"slang"_s, languageList(request->subtitleLanguages));
        }
        // libmpv takes seconds: 90500 ms is written as "90.500". Zero or less leaves the file's
        // own start.
        if (*alive && request->start && request->start->count() > 0)
            co_await write(u"start"_s, QString::number(request->start->count() / 1000.0, 'f', 3));
    }
    if (*alive) mpv_hook_continue(m_core->handle(), hookId);
}

// Answers on_preloaded, when the file is open but its tracks are not yet chosen. A track that
// cannot be added is logged and the next one tried, so a broken subtitle file does not keep the
// picture from playing.
QCoro::Task<> MpvPlayerEngine::addFileTracks(uint64_t hookId) {
    auto alive = m_alive;
    // Taken out, not copied, so the same tracks are not added twice.
    const FileTracks tracks = std::exchange(m_loadingTracks, FileTracks());
    {
        // "auto": added, not selected; the engine's first pick by language comes after this hook.
        const auto add = [this](QString verb, FileTrack track) -> QCoro::Task<> {
            try {
                co_await command({verb, track.url, u"auto"_s, track.title, track.language});
            } catch (const PlayerEngineError& e) {
                ZelvLog::w(kTag, u"Track not added: "_s + redacted(track.url), QString::fromUtf8(e.what()));
            }
        };
        for (const FileTrack& track : tracks.audio)
            if (*alive) co_await add(u"audio-add"_s, track);
        for (const FileTrack& track : tracks.subtitles)
            if (*alive) co_await add(u"sub-add"_s, track);
    }
    if (*alive) mpv_hook_continue(m_core->handle(), hookId);
}

// The last value a drain saw; it does not ask libmpv and so does not block. A name never reported
// gives an invalid QVariant.
QVariant MpvPlayerEngine::property(const QString& name) const {
    return m_properties.value(name);
}

void MpvPlayerEngine::drain() {
    // Cleared first: a wakeup during the drain posts the next one.
    m_drainPosted = false;
    auto alive = m_alive;
    std::optional<double> timePos;
    mpv_handle* h = m_core->handle();
    while (true) {
        // A zero timeout returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // is valid only until the next call.
        const mpv_event* event = mpv_wait_event(h, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        // A receiver may have destroyed the engine; nothing of it may be read then, not even the
        // held position.
        if (!handleEvent(*event, &timePos) || !*alive) return;
    }
    // One position per drain, however many the queue held.
    if (timePos) {
        // Positions of 1.0, 1.04 and 1.08 seconds in one queue become a single positionChanged of
        // 1080 ms.
        m_position = millis(*timePos);
        Q_EMIT positionChanged(m_position);
    }
}

// Handles one event and returns false when a receiver or a resumed coroutine destroyed the engine
// on the way.
bool MpvPlayerEngine::handleEvent(const mpv_event& event, std::optional<double>* timePos) {
    auto alive = m_alive;
    switch (event.event_id) {
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        completeReply(event.reply_userdata, event.error);
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* change = static_cast<const mpv_event_property*>(event.data);
        const QString name = QString::fromUtf8(change->name);
        const mpv_node* node =
            change->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(change->data) : nullptr;
        if (name == u"time-pos"_s) {
            // Kept for the end of the drain.
            const QVariant value = toVariant(node);
            m_properties.insert(name, value);
            // An unavailable position is cached as invalid but sends no signal.
            if (value.isValid()) *timePos = value.toDouble();
            break;
        }
        onPropertyChanged(name, node);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        const QString module = QString::fromUtf8(message->prefix);
        const QString text = QString::fromUtf8(message->text).trimmed();
        // Lower levels are more severe in libmpv, so this lets errors and fatal messages through.
        if (message->log_level <= MPV_LOG_LEVEL_ERROR && isReportedLogMessage(module, text))
            Q_EMIT errorReported(redacted(text));
        break;
    }
    case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<const mpv_event_hook*>(event.data);
        // The hook coroutines are started, not awaited: they run to their first wait and go on as
        // their replies are drained. Waiting here would block the loop that delivers those
        // replies. An unknown hook is continued at once, or its load would hang.
        if (qstrcmp(hook->name, "on_load") == 0)
            applyFileOptions(hook->id);
        else if (qstrcmp(hook->name, "on_preloaded") == 0)
            addFileTracks(hook->id);
        else
            mpv_hook_continue(m_core->handle(), hook->id);
        break;
    }
    case MPV_EVENT_START_FILE:
        // The file before has ended: its position is no longer this one's (libmpv reports none
        // until the new file plays), including one still held for the end of this drain.
        m_position = std::chrono::milliseconds(0);
        timePos->reset();
        break;
    case MPV_EVENT_FILE_LOADED:
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Other reasons, such as a file stopped because another replaced it, send no signal. With
        // keep-open a file played to its end usually stays loaded and shows up as eof-reached
        // instead.
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            // A body that is not media logs nothing at error level: this is its only trace.
            const QString error = redacted(errorText(end->error));
            Q_EMIT errorReported(error);
            if (*alive) Q_EMIT fileEnded(error);
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            Q_EMIT fileEnded(QString());
        }
        break;
    }
    default:
        break;
    }
    return *alive;
}

void MpvPlayerEngine::updateBuffering() {
    // Idle while playing means waiting for data; a paused player is not buffering.
    const bool buffering = m_pausedForCache || (m_coreIdle && !m_paused && !m_completed);
    if (buffering == m_buffering) return;
    m_buffering = buffering;
    Q_EMIT bufferingChanged(buffering);
}

// The value is cached before any signal goes out, so a receiver that calls property() sees the new
// one. After a signal, members are touched only if the engine is still alive.
void MpvPlayerEngine::onPropertyChanged(const QString& name, const mpv_node* node) {
    const QVariant value = toVariant(node);
    m_properties.insert(name, value);
    auto alive = m_alive;
    if (name == u"pause"_s) {
        m_paused = value.toBool();
        const bool playing = !m_paused;
        const bool changed = playing != m_playing;
        m_playing = playing;
        // Buffering first: a play that waits for its first data must not read as started.
        updateBuffering();
        if (changed && *alive) Q_EMIT playingChanged(playing);
    } else if (name == u"core-idle"_s) {
        m_coreIdle = value.toBool();
        updateBuffering();
    } else if (name == u"paused-for-cache"_s) {
        m_pausedForCache = value.toBool();
        updateBuffering();
    } else if (name == u"duration"_s) {
        // An unknown duration, as on many live streams, is sent as 0.
        m_duration = millis(value);
        Q_EMIT durationChanged(m_duration);
    } else if (name == u"demuxer-cache-time"_s) {
        m_buffer = millis(value);
    } else if (name == u"speed"_s) {
        if (value.isValid() && value.toDouble() != m_rate) {
            m_rate = value.toDouble();
            Q_EMIT rateChanged(m_rate);
        }
    } else if (name == u"eof-reached"_s) {
        const bool reached = value.toBool();
        const bool was = m_completed;
        m_completed = reached;
        // Signalled only on the change to true; seeking back and reaching the end again signals
        // again.
        if (reached && !was) Q_EMIT completedReached();
        if (*alive) updateBuffering();
    } else if (name == u"track-list"_s) {
        Q_EMIT tracksChanged();
    } else if (name == u"vid"_s || name == u"aid"_s || name == u"sid"_s) {
        Q_EMIT trackChanged();
    } else if (name == u"video-params"_s) {
        // Without video parameters the map is empty and both sides become 0, which is signalled
        // like any other size.
        const QVariantMap params = value.toMap();
        const int width = params.value(u"w"_s).toInt();
        const int height = params.value(u"h"_s).toInt();
        // Read back by their own names, as libmpv calls them.
        m_properties.insert(u"width"_s, width);
        m_properties.insert(u"height"_s, height);
        if (width != m_width) {
            m_width = width;
            Q_EMIT widthChanged(width);
        }
        if (*alive && height != m_height) {
            m_height = height;
            Q_EMIT heightChanged(height);
        }
    } else if (name == u"current-ao"_s) {
        // An empty driver means no output is open; skipping it keeps the last real one in memory.
        // Each report renews the time, so the null output's minute counts from the latest one.
        if (const QString driver = value.toString(); !driver.isEmpty()) {
            AudioOutputMemory& memory = audioOutputMemory();
            std::lock_guard lock(memory.mutex);
            memory.driver = driver;
            memory.at = std::chrono::steady_clock::now();
        }
    } else if (name == u"video-frame-info/interlaced"_s) {
        // The engine is passed as an argument because the lambda is gone at the end of this
        // statement, while the coroutine's frame keeps its parameters. Nobody awaits the task, so
        // errors are caught and logged inside it.
        if (m_deinterlaceAuto)
            [](MpvPlayerEngine* self) -> QCoro::Task<> {
                try {
                    co_await self->applyDeinterlace();
                } catch (const PlayerEngineError& e) {
                    ZelvLog::w(kTag, u"Deinterlace failed"_s, QString::fromUtf8(e.what()));
                }
            }(this);
    }
}

// Does not return null: when libmpv cannot be created or started, the constructor's
// PlayerEngineError reaches the caller.
std::unique_ptr<PlayerEngine> MpvPlayerEngineFactory::create(const PlayerEngineOptions& options) {
    return std::make_unique<MpvPlayerEngine>(options);
}

} // namespace zelv
