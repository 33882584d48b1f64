/*
 * Merges two sources of stations into one list model: the profile's own, read from the library at
 * each rebuild, and the group channels, loaded by a coroutine and kept until the next reload.
 * Library signals, the chip and the search text all lead to refresh(), which rebuilds the rows and
 * then starts reloadSources(). That one calls refresh() again when loading begins and when it
 * ends; the two stamps and m_loading keep this circle from running on. Coroutines run in m_scope,
 * and reloadSources() checks its token after each wait before it touches a member.
 */
#include "ui/screens/music/music_screen_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/live/live_categories.h"
#include "library/live/live_pages.h"
#include "library/live/live_shelves.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "models/playback/media_tags.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QHashFunctions>

#include <algorithm>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("music");

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

QString describe(std::exception_ptr error) {
    try {
        // An exception_ptr can only be read by throwing it again. It must not be null here.
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A QSet has no fixed order, so sorting is what makes the chips stable and lets sourceStamp() hash
// equal sets to equal values. The comparison is by code unit: "Zen" comes before "ambient".
QStringList sortedGroups(const QSet<QString>& groups) {
    QStringList out(groups.begin(), groups.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

MusicScreenState::MusicScreenState(QObject* parent)
    : BranchTabState(parent), m_stations(std::make_unique<MediaItemListModel>()) {}

MusicScreenState::~MusicScreenState() {
    // Disposed of first, while the members that running tasks use still exist.
    m_scope.dispose();
    disconnectLibrary();
}

// Every failure is logged; report also shows its text to the user, which the user's own actions
// ask for and the background reload does not.
void MusicScreenState::run(QCoro::Task<> task, const QString& what, bool report) {
    m_scope.start(std::move(task), [what, report](std::exception_ptr error) {
        const QString text = describe(std::move(error));
        ZelvLog::w(kTag, what + u" failed: " + text);
        if (report) AppMessenger::instance().showMessage(text);
    });
}

QList<QMetaObject::Connection> MusicScreenState::bindLibrary(LibraryProvider* library) {
    m_stations->setLibrary(library);
    m_groupStations.clear();
    m_radioGroups.clear();
    // sourceStamp() holds revisions and group names but not the library itself, so another library
    // could match the old value and never be loaded.
    m_reloadStamp.reset();
    m_builtStamp.reset();
    if (!library) return {};
    const auto follow = [this] { refresh(); };
    return {
        connect(library, &ChangeNotifier::changed, this, follow),
        connect(&library->sources(), &SourcesTheme::sourcesChanged, this, follow),
        connect(&library->live(), &LiveTheme::liveDbChanged, this, follow),
    };
}

void MusicScreenState::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    Q_EMIT inputsChanged();
    refresh();
}

void MusicScreenState::chooseChip(const QString& key) {
    // The All chip's text (and a group literally named so) selects all.
    const QString filter = key == kAll || key == l10n().all() ? kAll : key;
    if (filter == m_filter) return;
    m_filter = filter;
    refresh();
}

QVariantList MusicScreenState::chips() const {
    QVariantList out;
    const auto chip = [&](const QString& label, const QString& key) {
        out.append(QVariantMap{{QStringLiteral("label"), label},
                               {QStringLiteral("key"), key},
                               {QStringLiteral("selected"), key == m_filter}});
    };
    chip(l10n().all(), kAll);
    chip(l10n().musicYourStations(), kYours);
    for (const QString& group : m_radioGroups)
        chip(group, group);
    return out;
}

// Under All the own stations come first and a group channel with a known id is dropped: own a, b
// and group b, c give a, b, c. A group chip looks only at the loaded group channels, not at the
// own stations.
QList<MediaItem> MusicScreenState::visibleStations() const {
    if (!m_library) return {};
    const QList<MediaItem> yours = m_library->live().shelves().localRadioStations();
    QList<MediaItem> base;
    if (m_filter == kYours) {
        base = yours;
    } else if (m_filter == kAll) {
        QSet<QString> seen;
        for (const MediaItem& s : yours) {
            seen.insert(s.id());
            base.append(s);
        }
        for (const MediaItem& s : m_groupStations)
            if (!seen.contains(s.id())) {
                seen.insert(s.id());
                base.append(s);
            }
    } else {
        for (const MediaItem& s : m_groupStations)
            if (s.group().value_or(QString()) == m_filter) base.append(s);
    }
    const QString q = m_query.trimmed().toLower();
    if (q.isEmpty()) return base;
    QList<MediaItem> out;
    for (const MediaItem& s : base)
        if (s.title().toLower().contains(q) || s.group().value_or(QString()).toLower().contains(q) ||
            s.playUrl().toLower().contains(q))
            out.append(s);
    return out;
}

// Needs a library. Of the group stations only the count goes in, so an exchange of equal length
// does not show here; reloadSources() clears m_builtStamp after it replaces them.
size_t MusicScreenState::listStamp() const {
    const LibraryProvider& lib = *m_library;
    return qHashMulti(0, lib.localMedia().size(), quintptr(lib.localMediaList().get()),
                      lib.live().liveDbRevision(), lib.sources().sourcesRevision(), m_filter, m_query,
                      m_groupStations.size(), m_loading);
}

// The chip and the search text stay out, so typing rebuilds the list without asking the database
// again.
size_t MusicScreenState::sourceStamp() const {
    const QStringList groups = sortedGroups(m_library->live().shelves().radioLiveGroupNames());
    return qHashMulti(0, m_library->live().liveDbRevision(), m_library->sources().sourcesRevision(),
                      qHashRange(groups.begin(), groups.end()));
}

// The caller must pass a live library. After the wait only local values are used, so the library
// may be gone by then.
QCoro::Task<QStringList> MusicScreenState::radioGroups(QPointer<LibraryProvider> lib) {
    QSet<QString> names = lib->live().shelves().radioLiveGroupNames();
    // Playlists have no category list: their groups are the live database's.
    const QStringList stored = co_await lib->live().categories().liveGroupNames();
    for (const QString& name : stored)
        if (looksLikeRadioGroup(QStringView(name))) names.insert(name);
    co_return sortedGroups(names);
}

void MusicScreenState::refresh() {
    // A hidden or covered tab keeps the list it has.
    if (!m_library || !m_tabVisible || m_covered) return;
    const size_t stamp = listStamp();
    if (m_builtStamp == stamp) return;
    // Stored before the rebuild, so a refresh() called from a listChanged handler stops at the
    // check above.
    m_builtStamp = stamp;
    ++m_listBuilds;
    QList<MediaItemListModel::Row> rows;
    for (const MediaItem& station : visibleStations()) {
        MediaItemListModel::Row row{station};
        row.inputs.sourceLabel = m_library->sources().sourceLabelFor(station);
        rows << row;
    }
    m_stations->setRows(std::move(rows));
    Q_EMIT listChanged();
    run(reloadSources(), QStringLiteral("radio reload"), false);
}

QCoro::Task<> MusicScreenState::reloadSources() {
    const LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> lib = m_library;
    if (!lib) co_return;
    // Taken before loading: if the sources change meanwhile, the refresh() at the end finds a
    // different stamp and starts another reload.
    const size_t stamp = sourceStamp();
    if (m_reloadStamp == stamp || m_loading) co_return;
    const int generation = ++m_reloadGeneration;
    // Must be set before refresh(), which calls this method again; that inner call returns because
    // of it.
    m_loading = true;
    m_builtStamp.reset();
    refresh();
    QList<MediaItem> stations;
    QStringList groups;
    QSet<QString> seen;
    int budget = kBudget;
    bool failed = false;
    try {
        groups = co_await radioGroups(lib);
        // The wait may outlast this object or the library. The token is a local, so it can be read
        // when the members no longer can.
        if (!alive || !lib) co_return;
        for (const QString& group : std::as_const(groups)) {
            if (budget < 1) break;
            // Full groups give 80, 80 and then 40 channels, as the limit shrinks with the budget.
            // One page is asked per group.
            const QList<MediaItem> page = co_await lib->live().pages().pageLiveChannels(
                {.limit = std::min(budget, kPerGroup), .groupName = group, .offset = 0});
            if (!alive || !lib) co_return;
            for (const MediaItem& channel : page) {
                if (budget < 1) break;
                // A channel found in several groups counts once and costs no budget the second
                // time.
                if (seen.contains(channel.id())) continue;
                seen.insert(channel.id());
                stations.append(channel);
                --budget;
            }
        }
    } catch (const std::exception& e) {
        failed = true;
        ZelvLog::w(kTag, u"radio page failed: " + QString::fromUtf8(e.what()));
    }
    if (!alive || m_reloadGeneration != generation) co_return;
    // A failed reload keeps its stations. Its stamp is kept too: the same sources are not asked
    // again at once (a failing database would be asked in a loop), a later change reloads.
    m_reloadStamp = stamp;
    if (!failed) {
        m_groupStations = stations;
        m_radioGroups = groups;
    }
    // Cleared before refresh(), or the reload it starts would stop at once. If the tab is hidden,
    // the empty m_builtStamp makes the next visible refresh() rebuild.
    m_loading = false;
    m_builtStamp.reset();
    refresh();
}

void MusicScreenState::open(int row) {
    const MediaItem* item = m_stations->itemAt(row);
    if (!item || !m_library) return;
    // Without a router of its own the tab uses the current one.
    const MediaNavContext ctx{.library = m_library,
                              .playback = m_playback,
                              .router = m_router ? m_router : RouterPort::current(),
                              .view = m_scope.token()};
    run(openLivePlayback(ctx, *item), QStringLiteral("play station"), true);
}

bool MusicScreenState::removable(int row) const {
    const MediaItem* item = m_stations->itemAt(row);
    return item && m_library && m_library->history().isRemovableLibraryItem(*item);
}

QString MusicScreenState::titleAt(int row) const {
    const MediaItem* item = m_stations->itemAt(row);
    return item ? item->title() : QString();
}

// The row is not taken out here; it goes when a later refresh() rebuilds the list without it.
void MusicScreenState::remove(int row) {
    const MediaItem* item = m_stations->itemAt(row);
    if (!item || !m_library) return;
    run(m_library->downloads().removeOfflineLibraryItem(*item), QStringLiteral("remove station"), true);
}

void MusicScreenState::addStream(const QString& name, const QString& url) {
    // Trimming serves the blank test only; the address is passed on as typed.
    if (!m_library || url.trimmed().isEmpty()) return;
    run(m_library->sources().addNetworkUrl(name, url), QStringLiteral("add radio stream"), true);
}

} // namespace zelv
