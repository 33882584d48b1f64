/*
 * Turns each engine call into one line of text, runs it through a script of holds and failures,
 * and only then applies its effect. open(), setProperty() and command() build the line and await
 * pass(), which records it, may suspend on a gate and may throw, so a failed call changes no
 * playback state and raises no signal. With automatic reports on, successful calls go on to the
 * same report functions that a test can call directly. The factory gives each engine to its caller
 * and keeps only guarded pointers for the test.
 */
#include "library/playback/fake_player_engine.h"

#include <coroutine>
#include <utility>

namespace zelv::test {

// One held call: opened by release(), which resumes the waiting call at once.
class FakeEngineGate {
public:
    bool await_ready() const noexcept { return m_open; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_waiter = waiter; }
    void await_resume() const noexcept {}
    void open() {
        m_open = true;
        // The handle is cleared before resuming, so a second open() finds nothing to resume. The
        // waiter runs inside this call and may drop its own reference to the gate, so callers keep
        // a shared pointer until open() returns.
        if (m_waiter) std::exchange(m_waiter, {}).resume();
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter{};
};

namespace {
// Always three decimals, so tests can compare exact text: 1500 ms becomes "1.500".
QString seconds(std::chrono::milliseconds value) {
    return QString::number(static_cast<double>(value.count()) / 1000.0, 'f', 3);
}
} // namespace

FakePlayerEngine::FakePlayerEngine(PlayerEngineOptions options) : m_options(std::move(options)) {}

FakePlayerEngine::~FakePlayerEngine() {
    // Held calls end with the engine, failing.
    *m_alive = false;
    // m_alive must already be false here, because each open() below runs pass() at once and it
    // reads the flag first. Moving the list out keeps the loop valid whatever the resumed code
    // does to m_waiting.
    auto waiting = std::move(m_waiting);
    for (auto& [line, gate] : waiting)
        gate->open();
}

QStringList FakePlayerEngine::takeCalls() {
    QStringList out;
    out.swap(m_calls);
    return out;
}

void FakePlayerEngine::holdNext(const QString& prefix) {
    m_holds.append(prefix);
}

bool FakePlayerEngine::release(const QString& prefix) {
    // Taken out first: a resumed call may hold or release others.
    std::vector<std::shared_ptr<FakeEngineGate>> opened;
    // The prefix is compared with the recorded line, not with the prefix given to holdNext():
    // release("set") also opens a call held under "set pause". An empty prefix matches every held
    // call.
    std::erase_if(m_waiting, [&](const auto& entry) {
        if (!entry.first.startsWith(prefix)) return false;
        opened.push_back(entry.second);
        return true;
    });
    for (const auto& gate : opened)
        gate->open();
    return !opened.empty();
}

int FakePlayerEngine::heldCount() const {
    return static_cast<int>(m_waiting.size());
}

void FakePlayerEngine::failNext(const QString& prefix, const QString& error) {
    m_failures.push_back({prefix, error, false});
}

void FakePlayerEngine::failAlways(const QString& prefix, const QString& error) {
    // Entries with exactly this prefix go first, one-shot ones from failNext() included, so a
    // repeated call replaces the error and an empty one only clears. Clearing "set" leaves an
    // entry for "set pause" in place.
    std::erase_if(m_failures, [&](const Failure& f) { return f.prefix == prefix; });
    if (!error.isEmpty()) m_failures.push_back({prefix, error, true});
}

QCoro::Task<> FakePlayerEngine::pass(QString line) {
    m_calls.append(line);
    // The first matching hold is used up and the rest stay for later calls, so one call waits at
    // most once.
    for (qsizetype i = 0; i < m_holds.size(); ++i) {
        if (!line.startsWith(m_holds.at(i))) continue;
        m_holds.removeAt(i);
        auto gate = std::make_shared<FakeEngineGate>();
        m_waiting.emplace_back(line, gate);
        // This copy lives in the coroutine frame. After the wait the engine may be gone, so the
        // flag has to be read through it before any member is touched.
        auto alive = m_alive;
        co_await *gate;
        if (!*alive) throw PlayerEngineError("engine destroyed");
        // m_holds may have changed during the wait, so the index can't be used to go on.
        break;
    }
    // Looked up after the wait, so a failure scripted while a call is held still strikes it. The
    // first matching entry wins, in the order they were added.
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (!line.startsWith(it->prefix)) continue;
        // Copied because erasing the entry ends the life of the string it refers to.
        const QString error = it->error;
        if (!it->always) m_failures.erase(it);
        throw PlayerEngineError(error.toStdString());
    }
}

QCoro::Task<> FakePlayerEngine::open(MediaRequest request) {
    QString line = QStringLiteral("open ") + request.url;
    if (request.start) line += QStringLiteral(" start=") + seconds(*request.start);
    for (const auto& [name, value] : std::as_const(request.headers))
        line += QStringLiteral(" [%1: %2]").arg(name, value);
    if (!request.userAgent.isEmpty()) line += QStringLiteral(" ua=") + request.userAgent;
    if (!request.rtspTransport.isEmpty()) line += QStringLiteral(" rtsp=") + request.rtspTransport;
    if (!request.audioLanguages.isEmpty())
        line += QStringLiteral(" alang=") + request.audioLanguages.join(u',');
    if (!request.subtitleLanguages.isEmpty())
        line += QStringLiteral(" slang=") + request.subtitleLanguages.join(u',');
    // Taken before pass(), so an open that fails has used up its tracks too and the next one
    // starts with none.
    const FileTracks tracks = std::exchange(m_nextTracks, FileTracks());
    for (const FileTrack& track : tracks.audio)
        line += QStringLiteral(" +audio=") + track.url;
    for (const FileTrack& track : tracks.subtitles)
        line += QStringLiteral(" +sub=") + track.url;
    co_await pass(line);
    m_lastRequest = request;
    if (m_autoReport) {
        // Position and completion are set before the signal, so a slot on fileLoaded already reads
        // the new start, or 0 when the request has none.
        m_completed = false;
        m_position = request.start.value_or(std::chrono::milliseconds(0));
        reportFileLoaded();
    }
}

QCoro::Task<> FakePlayerEngine::setProperty(QString name, QString value) {
    co_await pass(QStringLiteral("set %1=%2").arg(name, value));
    m_written.insert(name, value);
    // Stored as text at first. For "pause" with automatic reports on, reportPlaying() then
    // replaces it with a bool: after writing "no", written() gives "no" and property() gives
    // false.
    m_properties.insert(name, value);
    if (!m_autoReport) co_return;
    if (name == QLatin1String("pause")) {
        reportPlaying(value != QLatin1String("yes"));
    } else if (name == QLatin1String("speed")) {
        m_rate = value.toDouble();
        Q_EMIT rateChanged(m_rate);
    }
}

QCoro::Task<> FakePlayerEngine::command(QStringList args) {
    co_await pass(QStringLiteral("command ") + args.join(QLatin1Char(' ')));
    if (!m_autoReport || args.isEmpty()) co_return;
    if (args.first() == QLatin1String("stop")) {
        reportPlaying(false);
        reportFileEnded();
    } else if (args.first() == QLatin1String("seek") && args.size() > 1) {
        m_completed = false;
        // The argument is in seconds, so 12.0000 gives 12000 ms. Rounding keeps a product just
        // under a whole millisecond from losing one.
        reportPosition(std::chrono::milliseconds(qRound64(args.at(1).toDouble() * 1000.0)));
    }
}

QVariant FakePlayerEngine::property(const QString& name) const {
    return m_properties.value(name);
}

void FakePlayerEngine::reportPlaying(bool playing) {
    m_playing = playing;
    m_properties.insert(QStringLiteral("pause"), !playing);
    Q_EMIT playingChanged(playing);
}

void FakePlayerEngine::reportBuffering(bool buffering) {
    m_buffering = buffering;
    Q_EMIT bufferingChanged(buffering);
}

void FakePlayerEngine::reportPosition(std::chrono::milliseconds position) {
    m_position = position;
    Q_EMIT positionChanged(position);
}

void FakePlayerEngine::reportDuration(std::chrono::milliseconds duration) {
    m_duration = duration;
    Q_EMIT durationChanged(duration);
}

void FakePlayerEngine::reportCompleted() {
    m_completed = true;
    Q_EMIT completedReached();
}

void FakePlayerEngine::reportError(const QString& message) {
    Q_EMIT errorReported(message);
}

void FakePlayerEngine::reportProperty(const QString& name, const QVariant& value) {
    m_properties.insert(name, value);
}

void FakePlayerEngine::reportTracks(const QVariant& trackList) {
    m_properties.insert(QStringLiteral("track-list"), trackList);
    Q_EMIT tracksChanged();
}

void FakePlayerEngine::reportSize(int width, int height) {
    m_properties.insert(QStringLiteral("width"), width);
    m_properties.insert(QStringLiteral("height"), height);
    // Both sizes are stored before the first signal, so a slot on widthChanged never reads the new
    // width with the old height.
    Q_EMIT widthChanged(width);
    Q_EMIT heightChanged(height);
}

void FakePlayerEngine::reportFileLoaded() {
    Q_EMIT fileLoaded();
}

void FakePlayerEngine::reportFileEnded(const QString& error) {
    // The error signal comes before the end signal; an empty error means a plain end and raises
    // only fileEnded.
    if (!error.isEmpty()) Q_EMIT errorReported(error);
    Q_EMIT fileEnded(error);
}

std::unique_ptr<PlayerEngine> FakePlayerEngineFactory::create(const PlayerEngineOptions& options) {
    auto engine = std::make_unique<FakePlayerEngine>(options);
    // Runs before the engine is listed, so inside the callback last() still gives the previous
    // one.
    if (onCreate) onCreate(*engine);
    m_engines.emplace_back(engine.get());
    m_lastOptions = options;
    return engine;
}

FakePlayerEngine* FakePlayerEngineFactory::last() const {
    // Looks at the newest entry only: once that engine is destroyed the result is null, even if an
    // older one still lives.
    return m_engines.empty() ? nullptr : m_engines.back().data();
}

} // namespace zelv::test
