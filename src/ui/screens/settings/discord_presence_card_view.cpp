/*
 * Keeps a cached copy of two flags that a process-wide service owns, and corrects the copy after
 * each store. A setter changes the cache and signals first, then starts a coroutine in the task
 * scope; the coroutine waits for the service, reads the flag back and signals again only on a
 * difference.
 */
#include "ui/screens/settings/discord_presence_card_view.h"

#include "l10n/app_localizations.h"
#include "services/app_services/discord_presence_service.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

DiscordPresenceCardView::DiscordPresenceCardView(QObject* parent) : QObject(parent) {}

DiscordPresenceCardView::~DiscordPresenceCardView() {
    m_scope.dispose();
}

bool DiscordPresenceCardView::enabled() const {
    if (!m_enabled) m_enabled = DiscordPresenceService::instance().enabled();
    return *m_enabled;
}

QString DiscordPresenceCardView::unavailableText() const {
    if (DiscordPresenceService::instance().available()) return {};
    return uiLocalization().catalogue().discordPresenceUnavailable();
}

bool DiscordPresenceCardView::hideTitle() const {
    if (!m_hideTitle) m_hideTitle = DiscordPresenceService::instance().hideTitle();
    return *m_hideTitle;
}

void DiscordPresenceCardView::showEnabled(bool on) {
    // Going through the getter fills an empty cache first, so two real values are compared. An
    // equal value emits nothing, so setEnabled can repeat a value the switch already shows.
    if (enabled() == on) return;
    m_enabled = on;
    Q_EMIT changed();
}

void DiscordPresenceCardView::showHideTitle(bool on) {
    if (hideTitle() == on) return;
    m_hideTitle = on;
    Q_EMIT changed();
}

void DiscordPresenceCardView::setEnabled(bool on) {
    showEnabled(on);
    m_scope.start(storeEnabled(on));
}

void DiscordPresenceCardView::setHideTitle(bool on) {
    showHideTitle(on);
    m_scope.start(storeHideTitle(on));
}

QCoro::Task<> DiscordPresenceCardView::storeEnabled(bool on) {
    const LivenessToken alive = m_scope.token();
    co_await DiscordPresenceService::instance().setEnabled(on);
    if (!alive) co_return;
    const bool held = DiscordPresenceService::instance().enabled();
    // If the card shows true but the service still holds false, the cache returns to false and the
    // switch is redrawn.
    if (held == m_enabled) co_return;
    m_enabled = held;
    Q_EMIT changed();
}

QCoro::Task<> DiscordPresenceCardView::storeHideTitle(bool on) {
    const LivenessToken alive = m_scope.token();
    co_await DiscordPresenceService::instance().setHideTitle(on);
    if (!alive) co_return;
    const bool held = DiscordPresenceService::instance().hideTitle();
    if (held == m_hideTitle) co_return;
    m_hideTitle = held;
    Q_EMIT changed();
}

} // namespace zelv
