import QtQuick
import Zelv.Ui

// One line under a title on the film and series pages: in which audio and subtitle languages,
// and up to which quality, the title is available (the family layout's availability label).
// An empty label takes no space.
Text {
    visible: text.length > 0
    topPadding: 8
    color: "#9AA3B2"
    font.family: AppTheme.bodyMedium.family
    font.pixelSize: 13
    lineHeight: 1.35
    wrapMode: Text.Wrap
}
