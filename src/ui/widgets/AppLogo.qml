import QtQuick
import Zelv.Ui

// The application's logo, `size` square.
AppLogoMark {
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "ZELV"
}
