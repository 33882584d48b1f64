/*
 * Turns an optional download status into the colour, glyph, label and progress of its button, and
 * into a key string that identifies the button. downloadStatusButtonModel joins the two into one
 * map for QML, taking status and progress from the task, or no status and zero progress when there
 * is no task.
 */
#include "ui/widgets/download/download_status_presentation.h"

#include "l10n/app_localizations.h"

#include <cmath>

namespace zelv {

namespace {

QString statusName(std::optional<DownloadStatus> status) {
    if (!status) return QStringLiteral("none");
    switch (*status) {
    case DownloadStatus::queued:
        return QStringLiteral("queued");
    case DownloadStatus::downloading:
        return QStringLiteral("downloading");
    case DownloadStatus::paused:
        return QStringLiteral("paused");
    case DownloadStatus::completed:
        return QStringLiteral("completed");
    case DownloadStatus::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("none");
}

} // namespace

DownloadStatusPresentation downloadStatusPresentation(std::optional<DownloadStatus> status,
                                                      const AppLocalizations& l10n, double progress) {
    // No task is treated like a paused one: both reach the final return, with an empty colour and
    // the plain download label. The keys still tell them apart, as "none" and "paused".
    const DownloadStatus s = status.value_or(DownloadStatus::paused);
    switch (s) {
    case DownloadStatus::downloading:
        // A progress of 0.426 gives 43 in the label and 0.426 for the bar, which is capped at 1.0.
        // At zero the label has no percentage and the progress stays empty.
        if (progress > 0)
            return {kDownloadAccent, QStringLiteral("\u2B07"),
                    l10n.downloadingPercent(std::lround(progress * 100)), std::min(progress, 1.0)};
        return {kDownloadAccent, QStringLiteral("\u2B07"), l10n.downloadingEllipsis(), std::nullopt};
    case DownloadStatus::queued:
        return {kDownloadGrey, QStringLiteral("\u231B"), l10n.queued(), std::nullopt};
    case DownloadStatus::completed:
        return {kDownloadAccent, QStringLiteral("\u2714"), l10n.downloaded(), std::nullopt};
    case DownloadStatus::failed:
        return {kDownloadOrange, QStringLiteral("\u26A0"), l10n.retryDownload(), std::nullopt};
    case DownloadStatus::paused:
        break;
    }
    return {QString(), QStringLiteral("\u2B07"), l10n.download(), std::nullopt};
}

QString downloadStatusKey(bool labelled, const QString& itemId, std::optional<DownloadStatus> status) {
    if (labelled) return u"dl-btn-" + itemId + u'-' + statusName(status);
    // Progress is no part of the key, so it stays the same from the first step to the last and
    // changes when the status does.
    if (status == DownloadStatus::downloading) return u"dl-prog-" + itemId;
    return u"dl-icon-" + itemId + u'-' + statusName(status);
}

QVariantMap downloadStatusButtonModel(const std::optional<DownloadTask>& task, const QString& itemId,
                                      const AppLocalizations& l10n, bool labelled,
                                      const QString& idleTooltip) {
    const std::optional<DownloadStatus> status =
        task ? std::optional<DownloadStatus>(task->status) : std::nullopt;
    const DownloadStatusPresentation p = downloadStatusPresentation(status, l10n, task ? task->progress : 0);
    const bool downloading = status == DownloadStatus::downloading;
    // The label is compared as text, so idleTooltip is used both without a task and for a paused
    // one.
    const QString tooltip = !downloading && p.label == l10n.download() ? idleTooltip : p.label;
    return {{QStringLiteral("key"), downloadStatusKey(labelled, itemId, status)},
            {QStringLiteral("status"), statusName(status)},
            {QStringLiteral("color"), p.color},
            {QStringLiteral("glyph"), p.glyph},
            {QStringLiteral("label"), p.label},
            {QStringLiteral("tooltip"), tooltip},
            {QStringLiteral("progress"), p.progress.value_or(-1)},
            {QStringLiteral("downloading"), downloading}};
}

} // namespace zelv
