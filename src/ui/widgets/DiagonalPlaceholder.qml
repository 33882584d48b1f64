import QtQuick
import Zelv.Ui

// The placeholder under a poster: a gradient from the top left corner to the bottom right one,
// in a rounded frame. Quick's own gradients run along an axis only, so it is painted once per
// size and colour.
Canvas {
    id: placeholder

    property color from: AppTheme.surface
    property color to: Qt.tint(AppTheme.accent, Qt.rgba(AppTheme.background.r, AppTheme.background.g,
                                                        AppTheme.background.b, 0.72))
    property real radius: 0

    onFromChanged: requestPaint()
    onToChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width
        const h = height
        const r = Math.min(radius, w / 2, h / 2)
        const fill = ctx.createLinearGradient(0, 0, w, h)
        fill.addColorStop(0, placeholder.from)
        fill.addColorStop(1, placeholder.to)
        ctx.fillStyle = fill
        ctx.beginPath()
        ctx.moveTo(r, 0)
        ctx.arcTo(w, 0, w, h, r)
        ctx.arcTo(w, h, 0, h, r)
        ctx.arcTo(0, h, 0, 0, r)
        ctx.arcTo(0, 0, w, 0, r)
        ctx.closePath()
        ctx.fill()
    }
}
