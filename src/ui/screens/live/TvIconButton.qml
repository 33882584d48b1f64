import QtQuick
import Zelv.Ui

// A compact glyph button (at least 36 px) with a tooltip text; a focus stop on the television.
AppIconButton {
    property color glyphColor: AppTheme.text

    implicitWidth: UiEnvironment.tvShell ? 48 : 36
    implicitHeight: UiEnvironment.tvShell ? 48 : 36
    tint: glyphColor
}
