/*
 * Runs a table of download states, from no task at all to a failed one, through
 * downloadStatusButtonModel and checks the colour, label, progress, key and tooltip in the map it
 * returns. The loop uses the English catalogue and asks for each state twice, once as an icon and
 * once as a labelled button. The French catalogue then shows which tooltips come from the
 * translations and which from the caller.
 */
#include "ui/widgets/download/download_status_presentation.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(DownloadStatusPresentation, EachStatusItsColourGlyphLabelAndKey) {
    const AppLocalizations& en = lookupAppLocalizations(AppLocale(u"en"_s));
    struct Case {
        const char* name;
        std::optional<DownloadStatus> status;
        double progress;
        QString color;
        QString label;
        double shownProgress; // -1: none
        QString iconKey;
    };
    // Both downloading rows share the key dl-prog-f, so the key stays the same while progress
    // moves; 0.426 is rounded to 43% in the label but passed on unrounded as progress.
    const Case cases[] = {
        {"no task", std::nullopt, 0, QString(), u"Download"_s, -1, u"dl-icon-f-none"_s},
        {"paused", DownloadStatus::paused, 0.3, QString(), u"Download"_s, -1, u"dl-icon-f-paused"_s},
        {"just started", DownloadStatus::downloading, 0, kDownloadAccent, u"Downloading\u2026"_s, -1,
         u"dl-prog-f"_s},
        {"42.6 %", DownloadStatus::downloading, 0.426, kDownloadAccent, u"Downloading 43%"_s, 0.426,
         u"dl-prog-f"_s},
        {"queued", DownloadStatus::queued, 0, kDownloadGrey, u"Queued"_s, -1, u"dl-icon-f-queued"_s},
        {"done", DownloadStatus::completed, 1, kDownloadAccent, u"Downloaded"_s, -1,
         u"dl-icon-f-completed"_s},
        {"failed", DownloadStatus::failed, 0.5, kDownloadOrange, u"Retry download"_s, -1,
         u"dl-icon-f-failed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DownloadTask> task;
        if (c.status) {
            task = DownloadTask{};
            task->status = *c.status;
            task->progress = c.progress;
        }
        const QVariantMap icon = downloadStatusButtonModel(task, u"f"_s, en, false, u"Download"_s);
        EXPECT_EQ(icon.value(u"color"_s).toString(), c.color);
        EXPECT_EQ(icon.value(u"label"_s).toString(), c.label);
        // A missing entry would read as 0 here, so the -1 rows also prove that progress is set.
        EXPECT_DOUBLE_EQ(icon.value(u"progress"_s).toDouble(), c.shownProgress);
        EXPECT_EQ(icon.value(u"key"_s).toString(), c.iconKey);
        // The tooltip is the label, except the plain Download, which reads the idle tooltip.
        EXPECT_EQ(icon.value(u"tooltip"_s).toString(), c.label);
        const QVariantMap labelled = downloadStatusButtonModel(task, u"f"_s, en, true);
        EXPECT_TRUE(labelled.value(u"key"_s).toString().startsWith(u"dl-btn-f-"_s));
    }
    // In another language the idle tooltip stays as given; other states are translated.
    const AppLocalizations& fr = lookupAppLocalizations(AppLocale(u"fr"_s));
    // In English the idle tooltip and the label are the same word, so the loop above can't tell
    // them apart; French can.
    EXPECT_EQ(downloadStatusButtonModel(std::nullopt, u"f"_s, fr, false, u"Download"_s).value(u"tooltip"_s),
              u"Download"_s);
    DownloadTask queued;
    queued.status = DownloadStatus::queued;
    EXPECT_EQ(
        downloadStatusButtonModel(queued, u"f"_s, fr, false, u"Download"_s).value(u"tooltip"_s).toString(),
        fr.queued());
}
