import QtQuick
import Zelv.Ui

// The restore screen as the profiles page opens it: the profile found is added beside the
// others with that target as its own, and the active profile's sync stays as it was.
SyncRestoreScreen {
    objectName: "SyncImportScreen"
    importAlongside: true
}
