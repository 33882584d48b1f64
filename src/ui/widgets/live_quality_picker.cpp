/*
 * Runs the quality sheet from request to stored choice. show() starts load(), which fetches the
 * channel's copies and fills the sheet before opening it; pick() closes the sheet and hands the
 * chosen copy to store(), which emits picked() once it is saved. Both tasks run in m_scope, which
 * the destructor disposes. m_variants and m_details are parallel lists, and a row number is an
 * index into both.
 */
#include "ui/widgets/live_quality_picker.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(QStringLiteral("live"), u"quality picker failed: " + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

} // namespace

LiveQualityPicker::LiveQualityPicker(QObject* parent) : QObject(parent) {}

LiveQualityPicker::~LiveQualityPicker() {
    m_scope.dispose();
}

void LiveQualityPicker::show(LibraryProvider* library, MediaItem channel) {
    if (!library) return;
    m_scope.start(load(library, std::move(channel), ++m_request), logFailure);
}

QCoro::Task<> LiveQualityPicker::load(QPointer<LibraryProvider> library, MediaItem channel, int request) {
    const LivenessToken alive = m_scope.token();
    const QList<MediaItem> variants = co_await library->live().families().qualityVariantsForAsync(channel);
    // Only the latest show() may fill the sheet. If request 1 is still waiting when request 2
    // starts, m_request is already 2 when the first load resumes, so it stops here.
    if (!alive || !library || request != m_request) co_return;
    if (variants.size() <= 1) {
        AppMessenger::instance().showMessage(uiLocalization().catalogue().noOtherQualitiesForEpgId());
        co_return;
    }
    LiveFamilies& families = library->live().families();
    m_library = library;
    m_variants = variants;
    m_details.clear();
    for (const MediaItem& v : variants)
        m_details.append(ChannelQuality::detailLine(v, library->sources().sourceLabelFor(v)));
    // The mark goes on the copy the library resolves to now, which can differ from the channel the
    // sheet was opened for.
    m_currentId = families.resolveLiveChannel(channel).id();
    m_title =
        uiLocalization().catalogue().chooseQuality() + u" \u00b7 " + families.officialLiveTitle(channel);
    m_remember = false;
    m_open = true;
    Q_EMIT changed();
}

QVariantList LiveQualityPicker::rows() const {
    QVariantList out;
    for (qsizetype i = 0; i < m_variants.size(); ++i) {
        const MediaItem& v = m_variants.at(i);
        out.append(QVariantMap{{QStringLiteral("title"), v.title()},
                               {QStringLiteral("detail"), m_details.value(i)},
                               {QStringLiteral("current"), v.id() == m_currentId},
                               {QStringLiteral("catchup"), v.catchupDays() >= 1}});
    }
    return out;
}

void LiveQualityPicker::setRemember(bool remember) {
    if (remember == m_remember) return;
    m_remember = remember;
    Q_EMIT changed();
}

void LiveQualityPicker::pick(int row) {
    if (!m_open || row < 0 || row >= m_variants.size()) return;
    // The copy is taken out before cancel(), which empties m_variants and would leave the row
    // pointing at nothing.
    const MediaItem variant = m_variants.at(row);
    const bool remember = m_remember;
    cancel();
    m_scope.start(store(m_library, variant, remember), logFailure);
}

QCoro::Task<> LiveQualityPicker::store(QPointer<LibraryProvider> library, MediaItem variant, bool remember) {
    const LivenessToken alive = m_scope.token();
    if (!library) co_return;
    if (remember)
        co_await library->live().families().setPreferredLiveQuality(variant);
    else
        co_await library->live().families().setSessionLiveQuality(variant);
    // The token was taken before the wait, so a picker destroyed meanwhile does not emit.
    if (alive) Q_EMIT picked();
}

void LiveQualityPicker::cancel() {
    if (!m_open) return;
    m_open = false;
    m_variants.clear();
    m_details.clear();
    Q_EMIT changed();
}

} // namespace zelv
