#pragma once

// How a download's status shows on its button: the colour (none: the button's own), the glyph,
// the label and, while a download runs, its progress; and the key that names the button, so a
// new status replaces the button while progress steps only update it.

#include "models/downloads/download_task.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelv {

class AppLocalizations;

struct DownloadStatusPresentation {
    QString color{};
    QString glyph{};
    QString label{};
    // 0..1 while downloading with some progress; none otherwise (a spinner while downloading).
    std::optional<double> progress{};
};

inline const QString kDownloadAccent = QStringLiteral("#E11D48");
inline const QString kDownloadGrey = QStringLiteral("#9AA3B2");
inline const QString kDownloadOrange = QStringLiteral("#FFAB40");

// status none: no task.
DownloadStatusPresentation downloadStatusPresentation(std::optional<DownloadStatus> status,
                                                      const AppLocalizations& l10n, double progress);

// "dl-btn-<id>-<status>" for the labelled form; "dl-icon-<id>-<status>" for the icon form, or
// "dl-prog-<id>" while downloading; the status is "none" without a task.
QString downloadStatusKey(bool labelled, const QString& itemId, std::optional<DownloadStatus> status);

// The button's inputs for QML: {key, color, glyph, label, tooltip, progress (-1 for none),
// downloading}; the icon form's tooltip is idleTooltip while it reads the plain "Download".
QVariantMap downloadStatusButtonModel(const std::optional<DownloadTask>& task, const QString& itemId,
                                      const AppLocalizations& l10n, bool labelled,
                                      const QString& idleTooltip = QStringLiteral("Download"));

} // namespace zelv
