#pragma once

// Where the television's corner mini player sits so that it keeps out of the focused element's
// way: the corners in order of preference, and the choice for a focus rectangle.

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace zelv {

enum class TvMiniPlayerCorner { bottomRight, bottomLeft, topRight, topLeft };

QString toName(TvMiniPlayerCorner corner);
// The mini player's rectangle at that corner, the margin from both edges.
QRectF tvMiniPlayerRectAt(TvMiniPlayerCorner corner, QSizeF player, QSizeF host, double margin);
// Bottom right for an empty size or a focus over 40 % of the host area; else the first corner
// in order whose overlap with the focus is under 1 square pixel, else the least overlapping one
// (the earlier on a tie).
TvMiniPlayerCorner tvMiniPlayerCornerForFocus(QRectF focus, QSizeF player, QSizeF host, double margin);

} // namespace zelv
