/*
 * Turns profile changes into photo revisions: construction records a stamp for each profile
 * present, and each later change compares fresh stamps with the recorded ones, raising the
 * revision where they differ before announcing the change.
 */
#include "ui/widgets/profile_avatar_source.h"

#include "library/profiles/profile_provider.h"
#include "storage/stores/profile_avatar_store.h"

namespace zelv {

namespace {

QString stampOf(const Profile& p) {
    // Either half moving changes the stamp; a profile with neither token nor time gives just "|".
    return p.avatarToken().value_or(QString()) + u'|' +
           (p.avatarUpdatedAt() ? p.avatarUpdatedAt()->toIsoString() : QString());
}

} // namespace

ProfileAvatarSource::ProfileAvatarSource(ProfileProvider& profiles, QObject* parent)
    : AvatarSource(parent), m_profiles(profiles) {
    for (const Profile& p : m_profiles.profiles())
        m_stamps.insert(p.id(), stampOf(p));
    m_connection = connect(&m_profiles.changes(), &ChangeNotifier::changed, this, [this] { follow(); });
}

ProfileAvatarSource::~ProfileAvatarSource() {
    disconnect(m_connection);
}

void ProfileAvatarSource::follow() {
    for (const Profile& p : m_profiles.profiles()) {
        const QString stamp = stampOf(p);
        auto it = m_stamps.find(p.id());
        if (it == m_stamps.end()) {
            // A profile first met here stays at revision 0, having no earlier stamp to differ
            // from.
            m_stamps.insert(p.id(), stamp);
        } else if (*it != stamp) {
            *it = stamp;
            ++m_revisions[p.id()];
        }
    }
    Q_EMIT changed();
}

int ProfileAvatarSource::revision(const QString& profileId) const {
    return m_revisions.value(profileId);
}

QCoro::Task<std::optional<QByteArray>> ProfileAvatarSource::load(QString profileId) {
    try {
        co_return co_await ProfileAvatarStore().load(std::move(profileId));
    } catch (...) {
        // A failed load reads as no photo.
        co_return std::nullopt;
    }
}

} // namespace zelv
