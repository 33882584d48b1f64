import QtQuick
import Zelv.Ui

// The small widely spaced label above a title: upper-cased, except in the languages whose
// scripts or case rules it would spoil.
Text {
    id: kicker
    property string rawText
    property color kickerColor: AppTheme.accentLight
    readonly property string language: L10n.languageCode
    text: DisplayRules.kickerText(rawText, language)
    color: kickerColor
    font: AppTheme.fontAt(AppTheme.LabelSmall, 12.5, 600, DisplayRules.kickerLetterSpacing(language))
}
