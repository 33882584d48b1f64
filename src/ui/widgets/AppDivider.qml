import QtQuick
import Zelv.Ui

// A 1-pixel divider line in the theme's divider colour.
Rectangle {
    implicitHeight: 1
    color: AppTheme.divider
}
