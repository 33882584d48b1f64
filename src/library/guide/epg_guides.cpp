// The per-channel guides and the programme lookups.

#include "library/guide/epg_guides.h"

#include "library/core/library_context.h"
#include "library/core/library_provider.h"

namespace zelv {

EpgGuides::EpgGuides(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

EpgGuides::~EpgGuides() = default;

QString EpgGuides::guideKeyFor(const MediaItem& channel) {
    const QString sourceId = channel.sourceId().value_or(QString());
    const QString streamId = channel.streamId().value_or(QString());
    if (!streamId.isEmpty()) return sourceId + u'|' + streamId;
    return channel.id();
}

QCoro::Task<QList<EpgProgram>> EpgGuides::fetchChannelGuide(MediaItem channel, bool notify) {
    Q_UNUSED(channel);
    Q_UNUSED(notify);
    co_return QList<EpgProgram>{};
}

QCoro::Task<> EpgGuides::fetchChannelGuides(QList<MediaItem> channels, int concurrency) {
    Q_UNUSED(channels);
    Q_UNUSED(concurrency);
    co_return;
}

QList<EpgProgram> EpgGuides::guideFor(const MediaItem& channel, std::optional<DateTime> from,
                                      std::optional<DateTime> to) const {
    Q_UNUSED(channel);
    Q_UNUSED(from);
    Q_UNUSED(to);
    return {};
}

bool EpgGuides::isEpgEnabledForChannel(const MediaItem& channel) const {
    Q_UNUSED(channel);
    return true;
}

bool EpgGuides::isGuideLoading(const MediaItem& channel) const {
    Q_UNUSED(channel);
    return false;
}

std::optional<QString> EpgGuides::epgDisplayNameFor(const MediaItem& channel) const {
    Q_UNUSED(channel);
    return std::nullopt;
}

std::optional<EpgProgram> EpgGuides::programAt(const MediaItem& channel, const DateTime& at) const {
    Q_UNUSED(channel);
    Q_UNUSED(at);
    return std::nullopt;
}

std::optional<EpgProgram> EpgGuides::nowPlayingFor(const MediaItem& channel) const {
    Q_UNUSED(channel);
    return std::nullopt;
}

std::optional<EpgProgram> EpgGuides::nextProgramFor(const MediaItem& channel,
                                                    std::optional<DateTime> at) const {
    Q_UNUSED(channel);
    Q_UNUSED(at);
    return std::nullopt;
}

std::optional<EpgProgram> EpgGuides::previousProgramFor(const MediaItem& channel) const {
    Q_UNUSED(channel);
    return std::nullopt;
}

QList<EpgProgram> EpgGuides::nearbyPrograms(const MediaItem& channel, int after, int before,
                                            std::optional<DateTime> at) const {
    Q_UNUSED(channel);
    Q_UNUSED(after);
    Q_UNUSED(before);
    Q_UNUSED(at);
    return {};
}

QList<EpgGuides::OnNow> EpgGuides::onNowChannels(int limit) {
    Q_UNUSED(limit);
    return {};
}

void EpgGuides::clearEpgByChannel() {
    m_epgByChannel.clear();
}

void EpgGuides::dropMemoryCaches() {
    m_epgByChannel.clear();
}

} // namespace zelv
