#pragma once

// Placeholder until the generated catalogue lands: the English texts of the keys the data
// model uses, one method per key, named after the key.

#include <QString>

namespace zelv {

class AppLocalizations {
public:
    static const AppLocalizations& english();

    QString off() const;
    QString auto_() const;
    QString syncBackendFolder() const;
    QString liveQualityAuto() const;
    QString liveQualityAsk() const;
    QString scrubModeTimeline() const;
    QString scrubModeProgramme() const;
    QString rollingCatchupWindow() const;
    QString currentEpgProgrammeLength() const;
    QString qualityOriginal() const;
    QString qualityHigh1080() const;
    QString qualityMedium720() const;
    QString qualityLow480() const;
    QString qualityDataSaver360() const;
    QString aspectFit() const;
    QString aspectFill() const;
    QString aspectZoom() const;
    QString aspect16x9() const;
    QString aspect4x3() const;
    QString deinterlaceAlways() const;
    QString deinterlaceAutoSubtitle() const;
    QString deinterlaceAlwaysSubtitle() const;
    QString deinterlaceOffSubtitle() const;
};

} // namespace zelv
