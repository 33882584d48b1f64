/*
 * Settles which edition of a film gets downloaded, asking the user only when the family holds more
 * than one. The pick coroutine publishes a numbered question, emits requested and suspends on a
 * promise; choose completes that promise from the sheet's side and so lets pick return the
 * edition. Both work on m_ask and m_answer of the one shared instance, so a later pick displaces a
 * question that is still open.
 */
#include "ui/widgets/download/download_edition_picker.h"

#include "ingest/rules/vod_family_layout.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/catalog_locale.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "ui/widgets/ui_localization.h"

#include <QJSEngine>
#include <QVariantMap>

namespace zelv {

DownloadEditionPicker& DownloadEditionPicker::instance() {
    static DownloadEditionPicker* picker = new DownloadEditionPicker(); // process lifetime; QML never owns it
    return *picker;
}

DownloadEditionPicker* DownloadEditionPicker::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

bool DownloadEditionPicker::isOpen() const {
    return m_answer && !m_answer->isCompleted();
}

QCoro::Task<std::optional<MediaItem>> DownloadEditionPicker::pick(QPointer<LibraryProvider> library,
                                                                  MediaItem item) {
    if (!library || item.kind() == MediaKind::live || item.kind() == MediaKind::catchup ||
        item.kind() == MediaKind::series || item.isEpisode())
        co_return item;
    // A row or a menu may show a film whose family the catalogue has not gathered yet (the title
    // page gathers it when it opens).
    co_await library->vod().families().hydrateVodFamilyFromDb(item, false);
    // The coroutine may have been suspended while the library was destroyed, so the QPointer is
    // tested again before use.
    if (!library) co_return std::nullopt;
    const VodFamilyLayout layout = library->vod().families().vodFamilyLayoutFor(item);
    const QList<MediaItem> editions = layout.editions();
    if (editions.isEmpty()) co_return item;
    if (editions.size() == 1) co_return editions.first();
    const QStringList languages = library->vod().locale().preferredContentLangs();
    QVariantList rows;
    for (const MediaItem& e : editions) {
        QString label = VodGrouping::editionDownloadLabel(e, languages);
        if (layout.hasMultipleSources())
            label += QStringLiteral(" \u00b7 ") + library->sources().sourceLabelFor(e);
        rows.append(
            QVariantMap{{QStringLiteral("title"), label}, {QStringLiteral("checked"), e.id() == item.id()}});
    }
    // One question at a time: an older one is answered "dismissed".
    if (m_answer) m_answer->complete(-1);
    m_answer.emplace();
    // Waits on a local copy, because choose resets m_answer and a newer pick replaces it while
    // this one is suspended.
    Promise<int> answer = *m_answer;
    m_ask += 1;
    m_heading = uiLocalization().catalogue().chooseVersion();
    m_rows = rows;
    Q_EMIT requested();
    const int row = co_await answer;
    // Rows were built in the order of editions, so the row is an index into it; -1 falls out here
    // as no edition.
    if (row < 0 || row >= editions.size()) co_return std::nullopt;
    co_return editions.at(row);
}

void DownloadEditionPicker::choose(int ask, int row) {
    if (ask != m_ask || !m_answer) return;
    Promise<int> answer = *m_answer;
    // Cleared before completing, so code resumed by the answer sees no open question and a new one
    // it asks is not wiped.
    m_answer.reset();
    answer.complete(row);
}

} // namespace zelv
