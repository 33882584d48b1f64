import QtQuick
import Zelv.Ui

// The one way into the add/edit source sheet: the parental gate, then the sheet through the
// window's modal host (no outside tap, no drag). onResult(true) when a source was added or
// changed; false when the sheet closed without one or the gate refused.
Item {
    id: opener

    property LibraryProvider library: null
    property string pendingEditId: ""
    property var pendingPrefill: null

    function showAddSourceSheet(onResult, prefill) {
        opener.open("", prefill || null, onResult)
    }
    function showEditSourceSheet(sourceId, onResult) {
        opener.open(sourceId, null, onResult)
    }
    function open(editId, prefill, onResult) {
        const done = typeof onResult === "function" ? onResult : function(added) {}
        parental.ensureParentalUnlockedForSources(function(ok) {
            if (ok)
                opener.openSheet(editId, prefill, done)
            else
                done(false)
        })
    }
    function openSheet(editId, prefill, done) {
        opener.pendingEditId = editId
        opener.pendingPrefill = prefill
        const host = AppModals.showAppModal(opener, sheetComponent, {
            useRootNavigator: true,
            isDismissible: false,
            enableDrag: false,
            isScrollControlled: true,
            onResult: function(value) { done(value === true) }
        })
        if (!host)
            done(false)
    }

    ParentalUnlock {
        id: parental
        library: opener.library
    }

    Component {
        id: sheetComponent
        AddSourceSheet {
            library: opener.library
            editId: opener.pendingEditId
            prefill: opener.pendingPrefill
        }
    }
}
