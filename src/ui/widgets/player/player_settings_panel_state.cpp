/*
 * Keeps the open flag and current page of the player's side panel on top of a PlayerSettingsPages
 * object, and implements the list model through which that object's rows are shown. Inputs, slider
 * moves and row presses are forwarded to the pages object, and its signals come back to be handled
 * or passed on here. m_page is a copy of the pages object's page: go() asks for a new page and the
 * copy follows through pageChanged, while show() and close() set it beforehand. Free functions
 * supply the panel width and the boost and sleep values.
 */
#include "ui/widgets/player/player_settings_panel_state.h"

#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/player/player_settings_pages.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString msg(const QString& key, const QVariantList& args = {}) {
    return uiLocalization().message(key, args);
}

} // namespace

bool playerSettingsUsesSidePanel(double windowWidth) {
    return windowWidth >= 560;
}

// Takes 38% of the window, held to 300..360, then capped at 86% of the window so a narrow one
// isn't covered: 900 gives 342, while 320 gives 300 and then 275.2. The inner max keeps the upper
// bound from falling below 0, as std::clamp is undefined with reversed bounds.
double playerOverlayPanelWidth(double windowWidth) {
    const double w = std::clamp(windowWidth * 0.38, 300.0, 360.0);
    return std::clamp(w, 0.0, std::max(0.0, windowWidth * 0.86));
}

QString volumeBoostLabel(double boost) {
    if (boost <= 100) return msg(u"off"_s);
    return msg(u"volumeBoostPercent"_s, {QString::number(std::lround(boost))});
}

// Rounds whole seconds up to minutes: 60 s gives 1, 61 s gives (61 + 59) / 60 = 2. A timer that
// has run out or gone negative still reads 1.
int sleepMinutesLeft(std::chrono::milliseconds remaining) {
    const int64_t seconds = std::max<int64_t>(0, remaining.count() / 1000);
    return int(std::clamp<int64_t>((seconds + 59) / 60, 1, 999));
}

PlayerSettingsPanelState::PlayerSettingsPanelState(QObject* parent)
    : QObject(parent), m_pages(new PlayerSettingsPages(this)) {
    // Set for touch as well; setDesktop only switches the shortcuts flag.
    m_pages->setDesktopPanel(true);
    connect(m_pages, &PlayerSettingsPages::closeRequested, this, &PlayerSettingsPanelState::close);
    // show() and close() set m_page before they call the pages object, so a signal raised inside
    // those calls finds equal pages and stops here. They emit pageChanged themselves, once their
    // state is complete.
    connect(m_pages, &PlayerSettingsPages::pageChanged, this, [this] {
        const PlayerSettingsPage page = m_pages->page();
        if (page == m_page) return;
        m_page = page;
        Q_EMIT pageChanged();
    });
    connect(m_pages, &PlayerSettingsPages::rowsRebuilt, this, &PlayerSettingsPanelState::boostChanged);
    connect(m_pages, &PlayerSettingsPages::lockRequested, this, &PlayerSettingsPanelState::lockRequested);
    connect(m_pages, &PlayerSettingsPages::captionStyleRequested, this,
            &PlayerSettingsPanelState::captionStyleRequested);
    connect(m_pages, &PlayerSettingsPages::shortcutsRequested, this,
            &PlayerSettingsPanelState::shortcutsRequested);
}

PlayerSettingsPanelState::~PlayerSettingsPanelState() = default;

// A library given explicitly wins in either order: one set earlier is kept here, one set later
// replaces the playback's.
void PlayerSettingsPanelState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    m_pages->setPlayback(playback);
    // The playback's library unless one is given.
    if (playback && !m_pages->library()) m_pages->setLibrary(playback->library());
    Q_EMIT playbackChanged();
}

LibraryProvider* PlayerSettingsPanelState::library() const {
    return m_pages->library();
}

void PlayerSettingsPanelState::setLibrary(LibraryProvider* library) {
    if (library == m_pages->library()) return;
    m_pages->setLibrary(library);
    // The playback, library, downloads, captions and desktop setters share this signal, so a
    // handler can't tell which input changed.
    Q_EMIT playbackChanged();
}

PlayerDownloadOffer* PlayerSettingsPanelState::downloads() const {
    return m_pages->downloads();
}

void PlayerSettingsPanelState::setDownloads(PlayerDownloadOffer* downloads) {
    if (downloads == m_pages->downloads()) return;
    m_pages->setDownloads(downloads);
    Q_EMIT playbackChanged();
}

CaptionStyleProvider* PlayerSettingsPanelState::captions() const {
    return m_pages->captions();
}

void PlayerSettingsPanelState::setCaptions(CaptionStyleProvider* captions) {
    if (captions == m_pages->captions()) return;
    m_pages->setCaptions(captions);
    Q_EMIT playbackChanged();
}

bool PlayerSettingsPanelState::desktop() const {
    return m_pages->showShortcuts();
}

void PlayerSettingsPanelState::setDesktop(bool desktop) {
    if (desktop == m_pages->showShortcuts()) return;
    m_pages->setShowShortcuts(desktop);
    Q_EMIT playbackChanged();
}

const QList<PlayerSettingsPanelState::Row>& PlayerSettingsPanelState::rows() const {
    return m_pages->rows();
}

PlayerSettingsRows* PlayerSettingsPanelState::rowsModel() const {
    return m_pages->rowsModel();
}

double PlayerSettingsPanelState::boost() const {
    return m_pages->boost();
}

QString PlayerSettingsPanelState::boostLabel() const {
    return m_pages->boostLabel();
}

void PlayerSettingsPanelState::setBoost(double value) {
    m_pages->setBoost(value);
}

// Worded apart from the pages object's own title, which asks for the television names. The switch
// has no default; a value outside the enumerators gives an empty title.
QString PlayerSettingsPanelState::title() const {
    switch (m_page) {
    case PlayerSettingsPage::root:
        return msg(u"navSettings"_s);
    case PlayerSettingsPage::audio:
        return msg(u"audioTrack"_s);
    case PlayerSettingsPage::subs:
        return msg(u"subtitles"_s);
    case PlayerSettingsPage::video:
        return msg(u"adaptiveQuality"_s);
    case PlayerSettingsPage::quality:
    case PlayerSettingsPage::msQuality:
        return msg(u"streamQuality"_s);
    case PlayerSettingsPage::versions:
        return msg(u"version"_s);
    case PlayerSettingsPage::speed:
        return msg(u"playbackSpeed"_s);
    case PlayerSettingsPage::sleep:
        return msg(u"sleepTimer"_s);
    case PlayerSettingsPage::scrub:
        return msg(u"scrubber"_s);
    case PlayerSettingsPage::boost:
        return msg(u"volumeBoost"_s);
    case PlayerSettingsPage::aspect:
        return msg(u"videoAspect"_s);
    case PlayerSettingsPage::deinterlace:
        return msg(u"deinterlace"_s);
    }
    return {};
}

// Both fields are final before either signal goes out, so handlers see an open panel on its root
// page. Calling it while open returns to the root page and emits both signals again.
void PlayerSettingsPanelState::show() {
    m_page = PlayerSettingsPage::root;
    m_pages->reopen();
    m_open = true;
    Q_EMIT pageChanged();
    Q_EMIT openChanged();
}

// Clearing m_open first makes a nested or repeated close request return at the guard.
void PlayerSettingsPanelState::close() {
    if (!m_open) return;
    m_open = false;
    m_page = PlayerSettingsPage::root;
    m_pages->openPage(PlayerSettingsPage::root);
    Q_EMIT pageChanged();
    Q_EMIT openChanged();
}

void PlayerSettingsPanelState::back() {
    if (m_page != PlayerSettingsPage::root) {
        go(PlayerSettingsPage::root);
        return;
    }
    close();
}

// Leaves m_page alone: the pageChanged handler compares against the old value, and setting it here
// would suppress this object's own signal.
void PlayerSettingsPanelState::go(PlayerSettingsPage page) {
    if (page == m_page) return;
    m_pages->openPage(page);
}

void PlayerSettingsPanelState::activate(int row) {
    m_pages->activate(row);
}

// Keys are compared in order, so an added, removed or moved row resets the model, while equal keys
// lead to updates in place. A key must keep its kind, as a change of kind alone isn't announced.
void PlayerSettingsRows::setRows(QList<Row> rows) {
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows.at(i).key == m_rows.at(i).key;
    if (!sameRows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same rows: values change in place, so the delegates (and a press on one) stay.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& before = m_rows.at(i);
        const Row& after = rows.at(i);
        // Worked out before the assignment below, because `before` refers to the slot that is
        // overwritten.
        const bool changed = before.title != after.title || before.value != after.value ||
                             before.subtitle != after.subtitle || before.selected != after.selected ||
                             before.icon != after.icon;
        m_rows[i] = after;
        if (changed) Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

int PlayerSettingsRows::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent counts 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlayerSettingsRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return r.title;
    case ValueRole:
        return r.value;
    case SubtitleRole:
        return r.subtitle;
    case KindRole:
        return int(r.kind);
    case SelectedRole:
        return r.selected;
    case KeyRole:
        return r.key;
    case IconRole:
        return r.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerSettingsRows::roleNames() const {
    return {{TitleRole, "title"},       {ValueRole, "value"}, {SubtitleRole, "subtitle"}, {KindRole, "kind"},
            {SelectedRole, "selected"}, {KeyRole, "key"},     {IconRole, "icon"}};
}

} // namespace zelv
