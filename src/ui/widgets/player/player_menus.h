#pragma once

// The player's secondary surfaces as data: the entries of the right-click menu over the picture,
// the rows of the keyboard shortcut sheet and of the speed picker. The controls state turns a
// chosen entry into its action.

#include <QList>
#include <QString>
#include <QVariantList>

namespace zelv {

struct PlayerMenuEntry {
    QString value; // "play", "cinema", "browse", "pip", "speed", "settings", "captions", "shortcuts"
    QString label;
    QString glyph;
};

// Six entries at least; "browse" only outside cinema mode and "pip" only while it can be entered.
QList<PlayerMenuEntry> playerContextMenuEntries(bool playing, bool cinema, bool browseCollapsed,
                                                bool canEnterPip, double rate);

struct PlayerShortcutRow {
    QString keys;
    QString description;
};

QList<PlayerShortcutRow> playerShortcutRows();

struct PlayerSpeedRow {
    double speed = 1.0;
    QString label; // "0.5x", "1x", "1.25x"
    bool inCycle = false;
    bool current = false;
};

// The eight selectable speeds: ticked when in the (normalised) cycle, current when within
// 0.001 of the shown rate.
QList<PlayerSpeedRow> playerSpeedRows(const QList<double>& cycle, double shownRate);

QVariantList toVariantList(const QList<PlayerMenuEntry>& entries);
QVariantList toVariantList(const QList<PlayerShortcutRow>& rows);
QVariantList toVariantList(const QList<PlayerSpeedRow>& rows);

} // namespace zelv
