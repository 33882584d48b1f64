/*
 * Returns a fixed English text for each key. The methods read no state, so a single shared object
 * serves all callers, who reach it through english(). Each call hands back a QString by value,
 * which the caller may keep or change without touching the catalogue.
 */
#include "l10n/app_localizations.h"

namespace zelv {

// The object is built on the first call, which C++ makes thread-safe, and lives until the program
// exits, so callers may hold the reference.
const AppLocalizations& AppLocalizations::english() {
    static const AppLocalizations l;
    return l;
}

// QStringLiteral lays the text out at compile time, so these calls allocate nothing.
QString AppLocalizations::off() const { return QStringLiteral("Off"); }
// The underscore is needed because auto is a C++ keyword.
QString AppLocalizations::auto_() const { return QStringLiteral("Auto"); }
QString AppLocalizations::syncBackendFolder() const { return QStringLiteral("Synced folder"); }
QString AppLocalizations::liveQualityAuto() const { return QStringLiteral("Auto (best available)"); }
QString AppLocalizations::liveQualityAsk() const { return QStringLiteral("Ask each time"); }
QString AppLocalizations::scrubModeTimeline() const { return QStringLiteral("Timeline"); }
QString AppLocalizations::scrubModeProgramme() const { return QStringLiteral("Programme"); }
QString AppLocalizations::rollingCatchupWindow() const { return QStringLiteral("Rolling catchup window"); }
QString AppLocalizations::currentEpgProgrammeLength() const { return QStringLiteral("Current EPG programme length"); }
QString AppLocalizations::qualityOriginal() const { return QStringLiteral("Original"); }
QString AppLocalizations::qualityHigh1080() const { return QStringLiteral("High (1080p)"); }
QString AppLocalizations::qualityMedium720() const { return QStringLiteral("Medium (720p)"); }
QString AppLocalizations::qualityLow480() const { return QStringLiteral("Low (480p)"); }
QString AppLocalizations::qualityDataSaver360() const { return QStringLiteral("Data saver (360p)"); }
QString AppLocalizations::aspectFit() const { return QStringLiteral("Fit"); }
QString AppLocalizations::aspectFill() const { return QStringLiteral("Fill"); }
QString AppLocalizations::aspectZoom() const { return QStringLiteral("Zoom"); }
QString AppLocalizations::aspect16x9() const { return QStringLiteral("16:9"); }
QString AppLocalizations::aspect4x3() const { return QStringLiteral("4:3"); }
QString AppLocalizations::deinterlaceAlways() const { return QStringLiteral("Always"); }
QString AppLocalizations::deinterlaceAutoSubtitle() const { return QStringLiteral("When the stream is marked interlaced"); }
// The dash in this text is not ASCII, so the compiler has to read this source as UTF-8 for it to
// come out right.
QString AppLocalizations::deinterlaceAlwaysSubtitle() const {
    return QStringLiteral("Every video — use if Auto still shows combing");
}
QString AppLocalizations::deinterlaceOffSubtitle() const { return QStringLiteral("Show fields as-is"); }

} // namespace zelv
