/*
 * Joins guide data, scroll positions and focus into one state for drawing. Data comes through
 * m_lookups, which the rows model reads too. A rebuild fixes one instant, drops the laid-out boxes
 * and signals; cellsAt then lays a row out when it is asked for. Favourite and reminder changes
 * rebuild everything, while arriving programmes normally refresh only the rows in reach. Scrolling
 * starts a delayed prefetch, whose results come back through the library's signals. Focus is a row
 * and box index into the same lists, so a new channel list resets it.
 */
#include "ui/widgets/guide_grid_controller.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/epg_reminders.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/widgets/epg_program_sheet_state.h"
#include "ui/widgets/ui_clock.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// The values are the integers moveFocus receives. It never tests kUp by name: what is not down,
// left or right steps up.
enum Direction { kUp = 0, kDown, kLeft, kRight };

// Rethrowing is the way to reach the message inside an exception_ptr; the second handler takes
// whatever does not derive from std::exception.
void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("guide"), u"guide prefetch failed: " + QString::fromUtf8(e.what()));
    } catch (...) {
        ZelvLog::w(QStringLiteral("guide"), QStringLiteral("guide prefetch failed"));
    }
}

} // namespace

GuideGridController::GuideGridController(QObject* parent)
    : QObject(parent), m_rows(std::make_unique<GuideRowsModel>()),
      m_sheet(std::make_unique<EpgProgramSheetState>()) {
    // The model is given the address of m_lookups, which is declared before m_rows and so is
    // destroyed after it.
    m_rows->setLookups(&m_lookups);
    m_prefetchTimer = UiClock::instance().newTimer([this] { prefetchVisibleGuides(); });
    // The timer comes from the clock's current source, so a change of source needs a new one. It
    // is not started here; the next channel scroll does that.
    connect(&UiClock::instance(), &UiClock::sourceChanged, this,
            [this] { m_prefetchTimer = UiClock::instance().newTimer([this] { prefetchVisibleGuides(); }); });
    m_buildNow = now();
    recomputeWindow();
}

GuideGridController::~GuideGridController() {
    // A suspended fetch tests its token on resuming, so the scope is disposed before the members
    // that fetch would touch are gone.
    m_scope.dispose();
    for (const auto& c : m_libraryConnections)
        disconnect(c);
    for (const auto& c : m_sourceConnections)
        disconnect(c);
}

DateTime GuideGridController::now() const {
    if (m_lookups.now) return m_lookups.now();
    return Clock::system().now();
}

void GuideGridController::setLookups(GuideGridLookups lookups) {
    m_lookups = std::move(lookups);
    m_rows->setLookups(&m_lookups);
    m_key = rebuildKey();
    rebuild();
}

// Each lookup captures a guarded library pointer and falls back to a neutral answer once the
// library is gone. Without a library all the functions are empty, which is why callers test a
// lookup before calling it.
void GuideGridController::useLibraryLookups() {
    const QPointer<LibraryProvider> lib = m_library;
    if (!lib) {
        m_lookups = {};
        m_rows->setLookups(&m_lookups);
        return;
    }
    GuideGridLookups l;
    l.guideFor = [lib](const MediaItem& c, const DateTime& from, const DateTime& to) {
        return lib ? lib->epg().guides().guideFor(c, from, to) : QList<EpgProgram>();
    };
    l.title = [lib](const MediaItem& c) {
        return lib ? lib->live().families().officialLiveTitle(c) : c.title();
    };
    l.favorite = [lib](const MediaItem& c) { return lib && lib->live().pins().isFavoriteChannel(c); };
    l.supportsCatchup = [lib](const MediaItem& c) {
        return lib && lib->live().families().liveSupportsCatchup(c);
    };
    l.familyCatchupDays = [lib](const MediaItem& c) {
        return lib ? lib->live().families().liveFamilyCatchupDays(c) : c.catchupDays();
    };
    l.reminded = [lib](const MediaItem& c, const EpgProgram& p) {
        return lib && lib->epg().reminders().isProgramReminded(c, p);
    };
    l.guideEnabled = [lib](const MediaItem& c) {
        return lib && lib->epg().guides().isEpgEnabledForChannel(c);
    };
    l.hasGuideEntry = [lib](const MediaItem& c) {
        return lib && lib->epg().guides().epgByChannel().contains(EpgGuides::guideKeyFor(c));
    };
    l.guideLoading = [lib](const MediaItem& c) { return lib && lib->epg().guides().isGuideLoading(c); };
    l.fetchGuides = [lib](QList<MediaItem> channels, int concurrency) -> QCoro::Task<> {
        if (lib) co_await lib->epg().guides().fetchChannelGuides(std::move(channels), concurrency);
    };
    l.now = [lib] { return lib ? lib->clock().now() : Clock::system().now(); };
    l.guideRevision = [lib] { return lib ? lib->epg().epgRevision() : 0; };
    m_lookups = std::move(l);
    m_rows->setLookups(&m_lookups);
}

LibraryProvider* GuideGridController::library() const {
    return m_library;
}

LiveChannelListModel* GuideGridController::source() const {
    return m_source;
}

void GuideGridController::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    for (const auto& c : m_libraryConnections)
        disconnect(c);
    m_libraryConnections.clear();
    m_library = library;
    // The sheet and the lookups switch over before the key is read and the rows rebuilt, so that
    // nothing is laid out from the previous library.
    m_sheet->setLibrary(library);
    useLibraryLookups();
    if (library) {
        m_libraryConnections.append(
            connect(library, &ChangeNotifier::changed, this, &GuideGridController::checkRebuildKey));
        // Programmes read from the guide database arrive without a library notification. Arrivals
        // in one pass of the loop make one rebuild, and only the programmes are read again.
        m_libraryConnections.append(
            connect(&library->epg().guides(), &EpgGuides::guidesChanged, this, [this] {
                if (m_arrivalQueued) return;
                m_arrivalQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Cleared before the refresh, so an arrival signalled during it queues
                        // another pass instead of being lost.
                        m_arrivalQueued = false;
                        refreshArrivedProgrammes();
                    },
                    Qt::QueuedConnection);
            }));
    }
    // Keys asked of the previous library say nothing about what this one has loaded.
    m_requested.clear();
    m_primed = false;
    m_key = rebuildKey();
    rebuild();
    Q_EMIT libraryChanged();
}

void GuideGridController::setSource(LiveChannelListModel* source) {
    if (source == m_source) return;
    for (const auto& c : m_sourceConnections)
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    if (source) {
        m_sourceConnections.append(connect(source, &QAbstractItemModel::modelReset, this,
                                           [this] { setChannels(m_source->channels()); }));
        m_sourceConnections.append(connect(source, &QAbstractItemModel::rowsInserted, this,
                                           [this](const QModelIndex&, int first, int last) {
                                               const QList<MediaItem>& all = m_source->channels();
                                               // Only an insertion right behind the known rows is
                                               // an append. With 200 rows held, an insertion of 200
                                               // to 249 appends 50 channels; one at row 0 would
                                               // shift every index and is treated as a new list.
                                               // The second test keeps the slice inside the
                                               // source's list.
                                               if (first != m_rows->count() || last >= all.size()) {
                                                   setChannels(all);
                                                   return;
                                               }
                                               appendChannels(all.mid(first, last - first + 1));
                                           }));
        setChannels(source->channels());
    } else {
        setChannels({});
    }
    Q_EMIT sourceChanged();
}

void GuideGridController::setTvShell(bool on) {
    if (on == m_tvShell) return;
    m_tvShell = on;
    Q_EMIT optionsChanged();
    // The row height follows this option and goes into every box, so the kept boxes no longer fit.
    rebuild();
}

void GuideGridController::setTranslucent(bool on) {
    if (on == m_translucent) return;
    m_translucent = on;
    Q_EMIT optionsChanged();
    rebuild();
}

void GuideGridController::setSelectedChannelId(const QString& id) {
    if (id == m_selectedChannelId) return;
    m_selectedChannelId = id;
    Q_EMIT optionsChanged();
    // No box depends on the selection, so the kept boxes stay. The signal is sent because
    // selectedRow notifies through it.
    Q_EMIT rebuilt();
}

// Matches either the channel's id or its stream id. An id that matches nothing falls back to the
// first row; -1 means there are no rows.
int GuideGridController::selectedRow() const {
    if (m_selectedChannelId.isEmpty()) return m_rows->count() > 0 ? 0 : -1;
    const QList<MediaItem>& channels = m_rows->channels();
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (channels.at(i).id() == m_selectedChannelId || channels.at(i).streamId() == m_selectedChannelId)
            return int(i);
    return channels.isEmpty() ? -1 : 0;
}

QString GuideGridController::headerLine() const {
    return QString::number(m_rows->count()) + u" channels · " +
           GuideGridRules::windowRangeLabel(m_buildNow, m_window);
}

// ---- window and rebuilds ----

int64_t GuideGridController::maxCatchupDays() const {
    // The longest reach of any channel decides for the whole grid, since all rows share one
    // window. A channel with 3 days of its own in a family with 7 counts as 7; an empty list gives
    // 0.
    int64_t most = 0;
    for (const MediaItem& c : m_rows->channels()) {
        int64_t days = c.catchupDays();
        if (m_lookups.familyCatchupDays) days = std::max(days, m_lookups.familyCatchupDays(c));
        most = std::max(most, days);
    }
    return most;
}

// Reads the catch-up days of the channels in the model, so it must follow a change of list. It
// does not touch m_buildNow or the kept boxes; the callers that change the window later rebuild.
void GuideGridController::recomputeWindow() {
    m_window = GuideGridRules::windowAt(now(), GuideGridRules::hoursBackFor(maxCatchupDays()));
    m_rows->setWindow(m_window.start, m_window.end);
    Q_EMIT windowChanged();
}

int GuideGridController::epgRevisionNow() const {
    return m_lookups.guideRevision ? m_lookups.guideRevision() : 0;
}

// The reminders and favourites: a move lays every box out again. The guide's own revision is
// followed apart (refreshArrivedProgrammes).
size_t GuideGridController::rebuildKey() const {
    // Each id is hashed onto the running seed, so a change of order moves the key as well as an
    // addition or removal. Without a library it stays 0.
    size_t seed = 0;
    if (!m_library) return seed;
    for (const EpgReminder& r : m_library->epg().reminders().epgReminders())
        seed = qHashMulti(seed, r.id());
    for (const QString& id : m_library->live().pins().favoriteChannelIds())
        seed = qHashMulti(seed, id);
    return seed;
}

// Runs on every library notification, so it first leaves when neither the key nor the guide
// revision moved. After that the widest consequence is tested first: a new window, then a full
// rebuild, then the rows in reach.
void GuideGridController::checkRebuildKey() {
    const size_t key = rebuildKey();
    const bool guideMoved = epgRevisionNow() != m_epgRevision;
    if (key == m_key && !guideMoved) return;
    // The catch-up days the library knows for the channels may have grown since.
    if (GuideGridRules::hoursBackFor(maxCatchupDays()) != m_window.hoursBack) {
        // Every box moves along a wider window: laid out again, not just the rows that differ.
        recomputeWindow();
        const bool keyMoved = key != m_key;
        m_key = key;
        // When only the guide moved, the rows drop their programmes alone. The key is stored
        // beforehand, so a check made from a slot of rebuilt finds it settled.
        rebuild(!keyMoved);
        return;
    }
    if (key != m_key) {
        m_key = key;
        rebuild();
        return;
    }
    refreshArrivedProgrammes();
}

void GuideGridController::refreshArrivedProgrammes() {
    // The boxes' states and the now line follow the build's instant: a minute on, all again.
    if (now().micros() - m_buildNow.micros() >= 60LL * 1000000) {
        rebuild(true);
        return;
    }
    m_epgRevision = epgRevisionNow();
    const int total = m_rows->count();
    if (total == 0) return;
    const auto [offset, viewport] = channelsViewport();
    const GuideGridRules::RowRange range = GuideGridRules::prefetchRows(offset, viewport, rowHeight(), total);
    // The prefetch range is extended upwards by one viewport of rows. With a viewport of 600 and
    // rows of 60 that is 10 rows, so a range starting at row 12 is read from row 2, and one
    // starting at row 4 from row 0.
    const int above = int(std::ceil(viewport / rowHeight()));
    const int first = std::max(0, range.first - above);
    // Boxes outside the range are dropped rather than compared; cellsAt lays them out afresh when
    // those rows are next asked for.
    for (auto it = m_cells.begin(); it != m_cells.end();)
        it = it.key() < first || it.key() >= range.last ? m_cells.erase(it) : std::next(it);
    const QList<int> changed = m_rows->refreshProgrammes(first, range.last);
    if (changed.isEmpty()) return;
    // Must come before the signal, or a slot calling cellsAt would be handed the old boxes.
    for (int row : changed)
        m_cells.remove(row);
    Q_EMIT rowsChanged(changed);
}

// Lays nothing out itself. The instant is fixed and the kept boxes dropped before the signal, so
// every box made afterwards shares one now, however late its row is drawn.
void GuideGridController::rebuild(bool programmesOnly) {
    m_buildNow = now();
    m_epgRevision = epgRevisionNow();
    m_cells.clear();
    if (programmesOnly)
        m_rows->invalidateProgrammes();
    else
        m_rows->invalidate();
    ++m_revision;
    Q_EMIT rebuilt();
}

void GuideGridController::setChannels(QList<MediaItem> channels) {
    // The order matters: the window is computed from the new channels' catch-up days, the rebuild
    // uses that window, and the prefetch needs both the new rows and the emptied set of requested
    // keys.
    m_rows->setChannels(std::move(channels));
    m_primed = false;
    m_requested.clear();
    // The old indexes belong to the previous list.
    m_focusRow = -1;
    m_focusCell = -1;
    recomputeWindow();
    rebuild();
    Q_EMIT focusChanged();
    // Primed at once: the rows in reach are asked for.
    if (m_rows->count() > 0) {
        m_primed = true;
        prefetchVisibleGuides();
    }
    Q_EMIT jumpToLiveRequested(false);
}

// Earlier rows keep their numbers, so their boxes, the focus and the requested keys all stay
// valid.
void GuideGridController::appendChannels(const QList<MediaItem>& channels) {
    m_rows->appendChannels(channels);
    Q_EMIT rebuilt();
}

// ---- boxes ----

QList<GuideGridController::Cell> GuideGridController::cellsAt(int row) const {
    // Layout happens once per row and build. A row without a channel is not kept, so it can be
    // laid out once appended.
    const auto kept = m_cells.constFind(row);
    if (kept != m_cells.cend()) return *kept;
    QList<Cell> out;
    const MediaItem* channel = m_rows->channelAt(row);
    if (!channel) return out;
    const QList<EpgProgram>& programmes = m_rows->programmesAt(row);
    out.reserve(programmes.size());
    const bool channelCatchup = m_lookups.supportsCatchup && m_lookups.supportsCatchup(*channel);
    const double width = timelineWidth();
    // One box is made for each programme, in the same order. programAt relies on this when it
    // takes a box index as a programme index.
    for (const EpgProgram& p : programmes) {
        // The width is at least 2, so a very short programme stays visible: edges at 500 and 501
        // give a box from 500 to 502. The inner maximum keeps the upper limit from falling below
        // the lower one, which std::clamp does not allow.
        const double left = GuideGridRules::xFor(m_window, p.start());
        const double w =
            std::clamp(GuideGridRules::xFor(m_window, p.end()) - left, 2.0, std::max(2.0, width));
        const bool reminded = m_lookups.reminded && m_lookups.reminded(*channel, p);
        out.append({p, GuideGridRules::cellLook(left, w, p, m_buildNow, channelCatchup || p.hasArchive(),
                                                reminded, m_translucent, rowHeight())});
    }
    m_cells.insert(row, out);
    return out;
}

// Searches from the end, so of overlapping boxes the later one wins. The right edge is exclusive:
// with boxes 100 to 300 and 300 to 450, x = 300 belongs to the second.
int GuideGridController::cellIndexAt(int row, double x) const {
    const QList<Cell> cells = cellsAt(row);
    for (qsizetype i = cells.size() - 1; i >= 0; --i) {
        const QRectF& box = cells.at(i).look.box;
        if (x >= box.left() && x < box.right()) return int(i);
    }
    return -1;
}

std::optional<EpgProgram> GuideGridController::programAt(int row, int index) const {
    const QList<EpgProgram>& programmes = m_rows->programmesAt(row);
    if (index < 0 || index >= programmes.size()) return std::nullopt;
    return programmes.at(index);
}

QVariant GuideGridController::programmeAt(int row, int index) const {
    const std::optional<EpgProgram> p = programAt(row, index);
    return p ? QVariant::fromValue(*p) : QVariant();
}

void GuideGridController::openCell(int row, int index) {
    const MediaItem* channel = m_rows->channelAt(row);
    const std::optional<EpgProgram> program = programAt(row, index);
    if (!channel || !program) return;
    const QPointer<GuideGridController> self(this);
    // The callbacks may run long after this call, when the row's programmes have been read again,
    // so they carry their own copy.
    const EpgProgram p = *program;
    m_sheet->show(
        *channel, p,
        [self, row] {
            if (self) Q_EMIT self->playChannel(row);
        },
        [self, row, p] {
            if (self) Q_EMIT self->playProgram(row, QVariant::fromValue(p));
        });
    Q_EMIT sheetRequested();
}

void GuideGridController::playChannelAt(int row) {
    if (m_rows->channelAt(row)) Q_EMIT playChannel(row);
}

void GuideGridController::toggleFavoriteAt(int row) {
    const MediaItem* channel = m_rows->channelAt(row);
    if (!channel || !m_library) return;
    const QPointer<LibraryProvider> lib = m_library;
    // The lambda captures nothing on purpose: it is a temporary that dies with this statement,
    // while arguments passed by value are copied into the coroutine's frame and last until it
    // ends.
    m_scope.start(
        [](QPointer<LibraryProvider> lib, MediaItem channel) -> QCoro::Task<> {
            if (lib) co_await lib->live().pins().toggleFavoriteChannel(channel);
        }(lib, *channel),
        logFailure);
}

// ---- scrolling ----

void GuideGridController::channelsScrolled(double offset, double viewport, double maxExtent) {
    // The position is stored and the prefetch scheduled before the syncing test, because a move
    // that the other list caused also changes which rows are in reach.
    m_channelsAttached = true;
    m_channelsOffset = offset;
    m_channelsViewport = viewport;
    m_channelsMax = maxExtent;
    schedulePrefetch();
    maybeNearEnd();
    if (m_syncing) return;
    // Moving the other list can report back through rowsScrolled during the emit; the flag makes
    // that nested call return instead of sending the offset round again.
    m_syncing = true;
    const double rowsMax = m_rowsMax.value_or(maxExtent);
    // The lists may differ in extent: an offset of 900 with a rows maximum of 850 sends 850. Until
    // the rows have reported a maximum, the column's own is used.
    Q_EMIT moveRowsTo(std::clamp(offset, 0.0, std::max(0.0, rowsMax)));
    m_syncing = false;
}

// The mirror of channelsScrolled, but it schedules no prefetch, since the range in reach is
// computed from the channel column's offset.
void GuideGridController::rowsScrolled(double offset, double maxExtent) {
    m_rowsMax = maxExtent;
    maybeNearEnd();
    if (m_syncing) return;
    m_syncing = true;
    const double channelsMax = m_channelsAttached ? m_channelsMax : maxExtent;
    Q_EMIT moveChannelsTo(std::clamp(offset, 0.0, std::max(0.0, channelsMax)));
    m_syncing = false;
}

void GuideGridController::timelineScrolled(double x, double viewportWidth) {
    m_timelineX = x;
    m_timelineViewport = viewportWidth;
}

double GuideGridController::jumpToLiveX(double maxX) const {
    // With an inset of 80, now at 1000 gives 920, or 700 when maxX is 700; now at 50 gives 0. A
    // negative maxX counts as 0.
    return std::clamp(nowX() - GuideGridRules::kLiveInset, 0.0, std::max(0.0, maxX));
}

GuideGridController::ChannelsView GuideGridController::channelsViewport() const {
    if (!m_channelsAttached) return {0, GuideGridRules::kAssumedViewport};
    // An attached column that has no height yet is also given the assumed one, so the range in
    // reach is not computed from a zero height.
    return {m_channelsOffset, m_channelsViewport > 0 ? m_channelsViewport : GuideGridRules::kAssumedViewport};
}

void GuideGridController::maybeNearEnd() {
    if (!m_nearEndEnabled || !m_channelsAttached) return;
    // Emitted on every scroll report within the last stretch, so receivers must expect repeats. A
    // list shorter than that stretch qualifies at offset 0 already.
    if (m_channelsOffset > m_channelsMax - GuideGridRules::kNearEndPx) Q_EMIT nearEnd();
}

void GuideGridController::schedulePrefetch() {
    // Every scroll report starts the same timer again, so the prefetch waits for the scrolling to
    // pause.
    if (m_prefetchTimer)
        m_prefetchTimer->start(std::chrono::milliseconds(GuideGridRules::kPrefetchDebounceMs), false);
}

bool GuideGridController::prefetchPending() const {
    return m_prefetchTimer && m_prefetchTimer->isActive();
}

void GuideGridController::prefetchVisibleGuides() {
    const int total = m_rows->count();
    if (total == 0) return;
    const auto [offset, viewport] = channelsViewport();
    const GuideGridRules::RowRange range = GuideGridRules::prefetchRows(offset, viewport, rowHeight(), total);
    QList<MediaItem> batch;
    // The batch limit counts channels taken, not rows looked at, so rows that are already loaded
    // do not use up places. The range must lie within the model's rows, as the channel pointer is
    // used without a test.
    for (int i = range.first; i < range.last && batch.size() < GuideGridRules::kPrefetchBatch; ++i) {
        const MediaItem& c = *m_rows->channelAt(i);
        if (m_lookups.guideEnabled && !m_lookups.guideEnabled(c)) continue;
        if (m_lookups.hasGuideEntry && m_lookups.hasGuideEntry(c)) continue;
        if (m_lookups.guideLoading && m_lookups.guideLoading(c)) continue;
        const QString key = EpgGuides::guideKeyFor(c);
        // Also covers channels that share a guide key: the first one in the range asks for all of
        // them.
        if (m_requested.contains(key)) continue;
        // Marked before the fetch starts, so a prefetch that runs meanwhile does not ask again.
        m_requested.insert(key);
        batch.append(c);
    }
    if (batch.isEmpty() || !m_lookups.fetchGuides) return;
    m_scope.start(fetch(std::move(batch)), logFailure);
}

QCoro::Task<> GuideGridController::fetch(QList<MediaItem> batch) {
    const LivenessToken alive = m_scope.token();
    // The library's lookup is a coroutine lambda, whose captures live in the function object and
    // not in the coroutine's frame. The local copy keeps them alive across the wait even if
    // m_lookups is replaced.
    const auto fetchGuides = m_lookups.fetchGuides;
    std::exception_ptr error;
    try {
        co_await fetchGuides(batch, GuideGridRules::kPrefetchConcurrency);
    } catch (...) {
        // Held back rather than left to escape, so the keys are released after a failure too; the
        // rethrow at the end takes it to the scope's failure handler.
        error = std::current_exception();
    }
    // Members must not be touched past this point once the controller is gone; an error is then
    // dropped as well.
    if (!alive) co_return;
    // What brought no entry may be asked again by a later prefetch.
    for (const MediaItem& c : batch) {
        if (m_lookups.guideEnabled && !m_lookups.guideEnabled(c)) continue;
        if (m_lookups.hasGuideEntry && m_lookups.hasGuideEntry(c)) continue;
        // Of a batch of three enabled channels where one received its entry, two keys are released
        // and one stays.
        m_requested.remove(EpgGuides::guideKeyFor(c));
    }
    if (error) std::rethrow_exception(error);
}

// ---- television focus ----

void GuideGridController::setFocus(int row, int cell) {
    if (row == m_focusRow && cell == m_focusCell) return;
    m_focusRow = row;
    m_focusCell = cell;
    Q_EMIT focusChanged();
}

void GuideGridController::focusChannelRow(int row) {
    if (m_rows->channelAt(row)) setFocus(row, -1);
}

void GuideGridController::enterTimeline(int row) {
    if (!m_rows->channelAt(row)) return;
    const QList<Cell> cells = cellsAt(row);
    int pick = -1;
    // Takes the first box that ends right of the timeline's left edge: at 400, with boxes 0 to 300
    // and 300 to 500, the second. If all have scrolled past, the last is taken; a row without
    // boxes yields -1, the channel column.
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (cells.at(i).look.box.right() > m_timelineX) {
            pick = int(i);
            break;
        }
    if (pick < 0 && !cells.isEmpty()) pick = int(cells.size() - 1);
    setFocus(row, pick);
}

bool GuideGridController::moveFocus(int direction) {
    const int count = m_rows->count();
    if (count == 0) return false;
    // Without a valid focus the first press only places it, on the selected row's channel, and is
    // used up whatever its direction.
    if (m_focusRow < 0 || m_focusRow >= count) {
        setFocus(std::clamp(selectedRow(), 0, count - 1), -1);
        return true;
    }
    const QList<Cell> cells = cellsAt(m_focusRow);
    if (direction == kLeft || direction == kRight) {
        if (m_focusCell < 0) {
            // Left of the channel column lies outside the grid, so the caller gets false and may
            // move the focus elsewhere.
            if (direction == kLeft || cells.isEmpty()) return false;
            enterTimeline(m_focusRow);
            return m_focusCell >= 0;
        }
        // The neighbour in time: boxes in the row sorted by their left edge.
        const QRectF at = cells.at(m_focusCell).look.box;
        int best = -1;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (int(i) == m_focusCell) continue;
            const QRectF& b = cells.at(i).look.box;
            // Equal left edges are ordered by index, so moving right from the first of two boxes
            // at 300 reaches the second instead of passing it.
            const bool ahead = direction == kRight
                                   ? b.left() > at.left() || (b.left() == at.left() && i > m_focusCell)
                                   : b.left() < at.left() || (b.left() == at.left() && i < m_focusCell);
            if (!ahead) continue;
            if (best < 0) {
                best = int(i);
                continue;
            }
            const double bl = cells.at(best).look.box.left();
            // Keeps the closest left edge on the chosen side; the strict comparison leaves a tie
            // with the lower index.
            if (direction == kRight ? b.left() < bl : b.left() > bl) best = int(i);
        }
        if (best >= 0) {
            setFocus(m_focusRow, best);
            return true;
        }
        if (direction == kLeft) {
            // From the first programme into the channel column.
            setFocus(m_focusRow, -1);
            Q_EMIT focusChannelColumn(m_focusRow);
            return true;
        }
        return false;
    }
    const int target = m_focusRow + (direction == kDown ? 1 : -1);
    // False at the first and last row lets the focus leave the grid.
    if (target < 0 || target >= count) return false;
    if (m_focusCell < 0) {
        setFocus(target, -1);
        return true;
    }
    // The box of the next row that covers the focused box's middle, else the nearest one.
    const double middle = cells.at(m_focusCell).look.box.center().x();
    const QList<Cell> next = cellsAt(target);
    int best = -1;
    double bestGap = 0;
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QRectF& b = next.at(i).look.box;
        // Zero inside the box, otherwise the distance to its nearer edge. For a middle of 400,
        // boxes 0 to 300 and 450 to 600 have gaps of 100 and 50, so the second is taken; on a tie
        // the earlier box stays.
        const double gap = middle < b.left()     ? b.left() - middle
                           : middle >= b.right() ? middle - b.right()
                                                 : 0;
        if (best < 0 || gap < bestGap) {
            best = int(i);
            bestGap = gap;
        }
    }
    if (best < 0) {
        // A row without a guide: its channel row.
        setFocus(target, -1);
        Q_EMIT focusChannelColumn(target);
        return true;
    }
    setFocus(target, best);
    return true;
}

double GuideGridController::focusCentreX(double viewportWidth, double maxX) const {
    // In the channel column the timeline keeps its place, limited to the valid range, so stepping
    // through channels does not shift it.
    if (m_focusCell < 0) return std::clamp(m_timelineX, 0.0, std::max(0.0, maxX));
    const QList<Cell> cells = cellsAt(m_focusRow);
    if (m_focusCell >= cells.size()) return m_timelineX;
    const QRectF& b = cells.at(m_focusCell).look.box;
    return GuideGridRules::centredOffset(b.left(), b.width(), viewportWidth, maxX);
}

double GuideGridController::focusCentreY(double viewportHeight, double maxY) const {
    if (m_focusRow < 0) return 0;
    // All rows have the same height, so the top edge is a plain product: row 10 at a height of 60
    // starts at 600.
    return GuideGridRules::centredOffset(m_focusRow * rowHeight(), rowHeight(), viewportHeight, maxY);
}

} // namespace zelv
