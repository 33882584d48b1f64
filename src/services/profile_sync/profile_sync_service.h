#pragma once

// One sync of one profile with its document on a remote: read the document and its revision,
// build the local snapshot, merge, write back with a compare-and-swap, and apply the merge to
// the stores without overwriting what changed here meanwhile. Per-section stamps remember when
// each section's content last changed on this device. A service object lives for one sync.

#include "base/date_time.h"
#include "models/profile.h"
#include "services/profile_sync/profile_snapshot.h"
#include "services/profile_sync/sync_remote.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class LibraryStore;

enum class SyncPhase { downloading, readingLocal, merging, uploading, applyingLibrary, applyingPrefs };
enum class SyncStatus { idle, running, ok, failed };
QString toName(SyncPhase v);
QString toName(SyncStatus v);

struct SyncOutcome {
    bool pulled = false;
    bool pushed = false;
    DateTime syncedAt{};
    QStringList changedSections{};
    bool avatarChanged = false;
    std::optional<DateTime> avatarUpdatedAt{};
    std::optional<QString> avatarPhoto{};
    std::optional<QString> localAvatarToken{};
    std::optional<DateTime> localAvatarUpdatedAt{};
    // Sections whose local read failed (damaged, keyring locked): left out of this sync.
    QStringList unreadableSections{};
};

// A profile document found on a remote.
struct RemoteProfileEntry {
    QString id{};
    QString name{};
    DateTime updatedAt{};
};

struct SectionStamp {
    QString hash{};
    DateTime updatedAt{};
    // "sources" only: the ids of the last committed sync, so a merge tells an add from a removal.
    std::optional<QStringList> ids{};
};
using SectionStamps = std::map<QString, SectionStamp>;

class ProfileSyncService {
public:
    static constexpr int kMaxAttempts = 4;
    static inline const QString kFolder = QStringLiteral("zelv/profiles");
    static inline const QString kStampsKey = QStringLiteral("sync_section_stamps");
    static inline const QString kRaceLost =
        QStringLiteral("Another device kept changing this profile while syncing. Try again.");
    static inline const QString kNewerVersion =
        QStringLiteral("This profile was synced by a newer version of Zelv.");

    struct Parts {
        std::shared_ptr<LibraryStore> store;
        Profile profile;
        QString deviceId;
        // The profile's record now (its photo token and time are read when the snapshot is built).
        std::function<Profile()> currentProfile;
        const Clock* clock = nullptr;
        // With one, the sources' passwords and tokens travel encrypted in the "secrets" section.
        QString passphrase{};
    };
    static inline const QString kSecrets = QStringLiteral("secrets");
    explicit ProfileSyncService(Parts parts);
    ~ProfileSyncService();

    static QString snapshotPath(const QString& profileId);
    // The 25 sections in their fixed order.
    static const QStringList& sectionNames();
    static bool isLibrarySection(const QString& name);

    // applyLocally false (playback runs): the outcome names the sections that would need a write
    // and nothing is written here. Raises on any failure but a lost race (retried).
    QCoro::Task<SyncOutcome> sync(SyncRemote& remote, bool applyLocally,
                                  std::function<void(SyncPhase)> onPhase = {});
    // The profile documents on the remote, newest first.
    static QCoro::Task<QList<RemoteProfileEntry>> listRemoteProfiles(SyncRemote& remote);

    // ---- pieces, also for tests ----
    // A present value per section; none for a section that could not be read.
    using SectionValues = std::vector<std::optional<SyncJson>>;
    QCoro::Task<SectionValues> readSections();
    // Per section of the last readSections, in the order of sectionNames(): the hash of its value
    // where the read made or found one ("" elsewhere).
    const std::vector<QString>& readHashes() const { return m_readHashes; }
    QCoro::Task<ProfileSnapshot> buildSnapshot(DateTime now,
                                               std::optional<SectionValues> preloaded = std::nullopt);
    static std::optional<SectionStamps> parseStamps(const QString& text);
    static QString encodeStamps(const SectionStamps& stamps);

private:
    struct Attempt;
    QCoro::Task<SectionStamps> loadStamps();
    QCoro::Task<> commitStamps(const ProfileSnapshot& result);
    QCoro::Task<std::optional<QStringList>> applyOrSkip(const ProfileSnapshot& local,
                                                        const ProfileSnapshot& remote,
                                                        const ProfileSnapshot& merged, int mode,
                                                        const std::map<QString, QString>& buildHashes);
    QCoro::Task<QStringList> applySnapshot(const ProfileSnapshot& snapshot, const SectionValues& current);
    QCoro::Task<QStringList> sectionsNeedingWrite(const ProfileSnapshot& merged, const ProfileSnapshot& local,
                                                  const std::map<QString, QString>& buildHashes);
    static ProfileSnapshot mergeIn(int mode, const ProfileSnapshot& local, const ProfileSnapshot& remote,
                                   const std::optional<QStringList>& baseSourceIds);
    QCoro::Task<> phase(SyncPhase p);
    // The encrypted block of this device's secrets (made again only when they changed).
    QCoro::Task<std::optional<SyncJson>> readSecrets();
    // Puts the block's secrets into the sources that lack theirs, while each names the server it
    // was given for; true when a source changed.
    QCoro::Task<bool> applySecrets(SyncJson block);

    Parts m_parts;
    std::optional<SectionStamps> m_stamps;
    std::optional<QStringList> m_baseSourceIds;
    std::optional<SyncJson> m_secretsValue;
    QStringList m_unreadable;
    // Per section of the last readSections: its hash where already known, and the memo its
    // value went into (0: none), which takes the hash once it is made.
    std::vector<QString> m_readHashes;
    std::vector<uint64_t> m_readMemos;
    bool m_applyLocally = true;
    std::function<void(SyncPhase)> m_onPhase;
};

} // namespace zelv
