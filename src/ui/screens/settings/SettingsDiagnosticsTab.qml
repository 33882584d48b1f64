import QtQuick
import QtQuick.Controls.Basic
import Zelv.Ui

// The diagnostics page: the on-device log's switches, its storage, copy, share, clear and the
// log folder, and the recent lines newest first. DiagnosticsPageView does the work.
Flickable {
    id: tab

    objectName: "SettingsDiagnosticsTab"
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    DiagnosticsPageView { id: view }

    Column {
        id: column
        x: 16
        y: 8
        width: tab.width - 32
        spacing: 8

        Text {
            text: L10n.message("diagnosticsLogging")
            color: AppTheme.text
            font: AppTheme.headlineSmall
        }
        Text {
            width: parent.width
            text: L10n.message("diagnosticsPrivacyNotice")
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
            wrapMode: Text.Wrap
        }
        SettingsSwitchListTile {
            objectName: "diagnosticsLogging"
            width: parent.width
            title: L10n.message("diagnosticsLogging")
            subtitle: L10n.message("diagnosticsLoggingSubtitle")
            value: view.loggingEnabled
            changeCallback: view.busy ? null : function(v) { view.setLoggingEnabled(v) }
        }
        SettingsSwitchListTile {
            objectName: "diagnosticsVerboseHitch"
            width: parent.width
            title: L10n.message("diagnosticsVerboseHitch")
            subtitle: L10n.message("diagnosticsVerboseHitchSubtitle")
            value: view.verboseHitch
            changeCallback: view.busy || !view.loggingEnabled ? null : function(v) { view.setVerboseHitch(v) }
        }
        Text {
            objectName: "diagnosticsStorageUsed"
            text: L10n.message("diagnosticsStorageUsed", [view.storageUsed])
            color: AppTheme.mutedText
            font: AppTheme.bodySmall
        }
        Flow {
            width: parent.width
            spacing: 8
            AppActionButton {
                objectName: "diagnosticsShareLog"
                icon: "⇪"
                label: L10n.message("diagnosticsShareLog")
                enabled: !view.busy
                action: function() { view.share() }
            }
            AppActionButton {
                objectName: "diagnosticsCopyLog"
                variant: "outlined"
                icon: "⧉"
                label: L10n.message("diagnosticsCopyLog")
                enabled: !view.busy
                action: function() { view.copyLog() }
            }
            AppActionButton {
                objectName: "diagnosticsOpenFolder"
                visible: !UiEnvironment.tvShell
                variant: "outlined"
                icon: "▤"
                label: L10n.message("diagnosticsOpenFolder")
                enabled: !view.busy
                action: function() { view.openFolder() }
            }
            AppActionButton {
                objectName: "diagnosticsClearLogs"
                variant: "outlined"
                icon: "✕"
                label: L10n.message("diagnosticsClearLogs")
                enabled: !view.busy
                action: function() { view.clear() }
            }
        }
        Text {
            width: parent.width
            text: L10n.message("diagnosticsShareHint")
            color: AppTheme.faintText
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 12 }
        Text {
            text: L10n.message("diagnosticsRecentEntries")
            color: AppTheme.text
            font: AppTheme.titleMedium
        }
        Rectangle {
            width: parent.width
            height: view.recentLines.length > 0 ? Math.min(360, lines.contentHeight + 24) : 52
            radius: 14
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline
            Text {
                visible: view.recentLines.length === 0
                anchors.centerIn: parent
                text: L10n.message("diagnosticsNoEntries")
                color: AppTheme.faintText
                font: AppTheme.bodyMedium
            }
            ListView {
                id: lines
                objectName: "diagnosticsLines"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                spacing: 6
                model: view.recentLines
                ScrollBar.vertical: ScrollBar {
                    objectName: "diagnosticsLinesScrollBar"
                    policy: lines.contentHeight > lines.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }
                delegate: Text {
                    required property string modelData
                    width: lines.width
                    text: modelData
                    color: AppTheme.mutedText
                    font.family: "monospace"
                    font.pixelSize: 11
                    lineHeight: 1.35
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }
}
