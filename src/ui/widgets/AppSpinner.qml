import QtQuick

// The 16×16 loading spinner of the action buttons: a turning three-quarter ring, stroke 2.
Canvas {
    id: spinner
    property color color: "white"
    property real stroke: 2
    implicitWidth: 16
    implicitHeight: 16
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.lineWidth = spinner.stroke
        ctx.strokeStyle = spinner.color
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2 - spinner.stroke / 2, 0, 1.5 * Math.PI)
        ctx.stroke()
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.visible
    }
}
