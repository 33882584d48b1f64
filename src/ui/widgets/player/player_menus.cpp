/*
 * Turns player state into plain rows for the right-click menu, the shortcut sheet and the speed
 * picker, and turns those rows into QVariantMaps. The texts come from uiLocalization() at the
 * moment of the call, so a list keeps the state and the language it was built with and has to be
 * built again when either changes. The toVariantList() overloads keep the order of the rows and
 * copy their fields one to one.
 */
#include "ui/widgets/player/player_menus.h"

#include "models/playback_speed_cycle.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString msg(const QString& key) {
    return uiLocalization().message(key);
}

} // namespace

QList<PlayerMenuEntry> playerContextMenuEntries(bool playing, bool cinema, bool browseCollapsed,
                                                bool canEnterPip, double rate) {
    QList<PlayerMenuEntry> out;
    // The value stays "play" in both states, so a handler needs one case for it. Label and glyph
    // name the next action: with playing true the entry reads as pause.
    out.append({u"play"_s, playing ? msg(u"pause"_s) : msg(u"play"_s), playing ? u"\u23F8"_s : u"\u25B6"_s});
    out.append({u"cinema"_s, cinema ? msg(u"exitFullscreen"_s) : msg(u"fullscreen"_s), u"\u26F6"_s});
    if (!cinema)
        out.append({u"browse"_s, browseCollapsed ? msg(u"showBrowsePanel"_s) : msg(u"hideBrowsePanel"_s),
                    u"\u2630"_s});
    if (canEnterPip) out.append({u"pip"_s, msg(u"pictureInPicture"_s), u"\u29C9"_s});
    out.append(
        {u"speed"_s, msg(u"playbackSpeed"_s) + u" ("_s + formatPlaybackRateLabel(rate) + u')', u"\u23E9"_s});
    out.append({u"settings"_s, msg(u"audioAndSubtitles"_s), u"\u2699"_s});
    out.append({u"captions"_s, msg(u"captionStyle"_s), u"\U0001F5B9"_s});
    out.append({u"shortcuts"_s, msg(u"keyboardShortcuts"_s), u"\u2328"_s});
    return out;
}

QList<PlayerShortcutRow> playerShortcutRows() {
    const QString dot = u" · "_s;
    return {
        {u"Space / K"_s, msg(u"play"_s) + dot + msg(u"pause"_s)},
        {u"Hold Space"_s, msg(u"holdSpaceFor2x"_s)},
        {u"\u2190 \u2192  /  J L"_s, msg(u"seekBackForward"_s)},
        {u"\u2191 \u2193"_s, msg(u"volume"_s)},
        {u"M"_s, msg(u"mute"_s)},
        {u"F  /  Esc"_s, msg(u"fullscreen"_s) + dot + msg(u"exitFullscreen"_s)},
        {u"P"_s, msg(u"pictureInPicture"_s)},
        {u", ."_s, msg(u"playbackSpeed"_s)},
        {u"S"_s, msg(u"audioAndSubtitles"_s)},
        {u"C"_s, msg(u"captionStyle"_s)},
        {u"0\u20139"_s, msg(u"jumpToPercent"_s)},
        {u"? / F1"_s, msg(u"keyboardShortcuts"_s)},
    };
}

// Goes through the allowed speeds, not the cycle, so a speed outside the cycle still gets a row,
// with inCycle false. A shown rate that matches none of them leaves current false on every row.
QList<PlayerSpeedRow> playerSpeedRows(const QList<double>& cycle, double shownRate) {
    const QList<double> normal = normalizeCyclePlaybackSpeeds(cycle);
    QList<PlayerSpeedRow> out;
    for (double s : kAllowedPlaybackSpeeds) {
        // 2.0 equals its integer cast and reads "2x"; 1.25 becomes 1 when cast, fails the test and
        // reads "1.25x".
        const bool whole = s == double(int64_t(s));
        out.append({.speed = s,
                    .label = (whole ? QString::number(int64_t(s)) : QString::number(s)) + u'x',
                    .inCycle = playbackRateIndex(normal, s) >= 0,
                    .current = playbackRatesEqual(s, shownRate)});
    }
    return out;
}

QVariantList toVariantList(const QList<PlayerMenuEntry>& entries) {
    QVariantList out;
    for (const auto& e : entries)
        out.append(QVariantMap{{u"value"_s, e.value}, {u"label"_s, e.label}, {u"glyph"_s, e.glyph}});
    return out;
}

QVariantList toVariantList(const QList<PlayerShortcutRow>& rows) {
    QVariantList out;
    for (const auto& r : rows)
        out.append(QVariantMap{{u"keys"_s, r.keys}, {u"description"_s, r.description}});
    return out;
}

// inCycle and current go out as booleans and speed as a double, so a reader can send the number
// back without parsing the label.
QVariantList toVariantList(const QList<PlayerSpeedRow>& rows) {
    QVariantList out;
    for (const auto& r : rows)
        out.append(QVariantMap{{u"speed"_s, r.speed},
                               {u"label"_s, r.label},
                               {u"inCycle"_s, r.inCycle},
                               {u"current"_s, r.current}});
    return out;
}

} // namespace zelv
