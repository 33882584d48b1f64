/*
 * Holds the working choice of a source sheet and rebuilds its rows from that on each read. The
 * input setters end in opened(), which derives the mode and the live scope afresh, so an input set
 * later overrides what the user has switched. User steps change the working fields and emit
 * changed(); the result leaves through finished().
 */
#include "ui/widgets/tv/tv_source_picker_state.h"

#include "ingest/rules/source_colors.h"
#include "ingest/rules/source_filters.h"
#include "ingest/rules/source_pickers.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

using namespace Qt::StringLiterals;

// Counts below 1 are treated as none. With 0 channels and 12 VOD the third test answers; the last
// two lines run only for channels without VOD, 1 having its own text.
QString tvSourcePickerSubtitle(int64_t channels, int64_t vod) {
    LocalizationScope& l10n = uiLocalization();
    if (channels < 1 && vod < 1) return l10n.message(u"notSyncedYet"_s);
    if (channels > 0 && vod > 0)
        return l10n.message(u"sourceLiveVodCount"_s, {qint64(channels), qint64(vod)});
    if (vod > 0) return l10n.message(u"vodItemCount"_s, {qint64(vod)});
    if (channels == 1) return l10n.message(u"oneChannel"_s);
    return l10n.message(u"channelCount"_s, {qint64(channels)});
}

TvSourcePickerState::TvSourcePickerState(QObject* parent) : QObject(parent) {}

TvSourcePickerState::~TvSourcePickerState() = default;

void TvSourcePickerState::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    m_library = library;
    // The list is taken once, at this point; a null library leaves the earlier one in place.
    if (m_library) m_sources = m_library->sources().parentalVisibleSources();
    opened();
}

void TvSourcePickerState::setSources(QList<IptvSource> sources) {
    m_sources = std::move(sources);
    opened();
}

void TvSourcePickerState::setSelectedIds(const QStringList& ids) {
    m_selected = ids;
    // Runs without an equality check, so setting the same ids again still resets the mode and the
    // scope.
    opened();
}

void TvSourcePickerState::setAllowLiveFilter(bool allow) {
    if (allow == m_allowLiveFilter) return;
    m_allowLiveFilter = allow;
    opened();
}

void TvSourcePickerState::opened() {
    // The live scope starts switched on whenever the sources call for it.
    m_liveOnly = liveFilterNeeded();
    m_custom = !m_selected.isEmpty();
    Q_EMIT changed();
}

bool TvSourcePickerState::liveFilterNeeded() const {
    return m_allowLiveFilter && tvPickerNeedsLiveFilter(m_sources);
}

QList<IptvSource> TvSourcePickerState::listed() const {
    return tvPickerSources(liveOnly(), m_sources, m_selected);
}

QVariantList TvSourcePickerState::rows() const {
    QVariantList out;
    for (const IptvSource& s : listed()) {
        // The hex digits are padded to six to keep leading zeros: the value 0xff00 becomes
        // #00ff00.
        const auto color = parseSourceColor(s.color());
        out << QVariantMap{
            {u"id"_s, s.id()},
            {u"name"_s, s.name()},
            {u"subtitle"_s, tvSourcePickerSubtitle(s.channelCount(), s.vodCount())},
            {u"color"_s,
             color ? u"#"_s + QString::number(color->rgb(), 16).rightJustified(6, u'0') : QString()},
            {u"selected"_s, m_selected.contains(s.id())}};
    }
    return out;
}

void TvSourcePickerState::chooseAll() {
    Q_EMIT finished({});
}

void TvSourcePickerState::chooseCustom() {
    if (m_custom) return;
    m_custom = true;
    Q_EMIT changed();
}

void TvSourcePickerState::setLiveOnly(bool on) {
    if (on == m_liveOnly) return;
    m_liveOnly = on;
    Q_EMIT changed();
}

void TvSourcePickerState::toggle(int row) {
    // The row counts in the list as it stands before the change; the selection feeds listed(), so
    // the rows may differ afterwards.
    const QList<IptvSource> list = listed();
    if (row < 0 || row >= list.size()) return;
    m_selected = toggleSourceInSelection(m_selected, list.at(row).id());
    m_custom = true;
    Q_EMIT changed();
}

void TvSourcePickerState::confirm() {
    // The copy keeps the emitted ids intact if a receiver sets the selection again.
    Q_EMIT finished(QStringList(m_selected));
}

} // namespace zelv
