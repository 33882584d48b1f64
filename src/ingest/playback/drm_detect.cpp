#include "ingest/playback/drm_detect.h"

namespace zelv {

namespace {

constexpr QStringView kWidevineId = u"edef8ba9-79d6-4ace-a3c8-27dcd51d21ed";
constexpr QStringView kPlayReadyId = u"9a04f079-9840-4286-ab92-e65be0885f95";
constexpr QStringView kFairPlayId = u"94ce86fb-07ff-4f43-adb8-93d2fa968ca2";

} // namespace

QString drmKindName(DrmKind kind) {
    switch (kind) {
    case DrmKind::widevine:
        return QStringLiteral("widevine");
    case DrmKind::playready:
        return QStringLiteral("playready");
    case DrmKind::fairplay:
        return QStringLiteral("fairplay");
    case DrmKind::cenc:
        return QStringLiteral("cenc");
    }
    return QStringLiteral("cenc");
}

const QString& drmHintHeaderName() {
    static const QString name = QStringLiteral("X-Zelv-Drm");
    return name;
}

std::optional<DrmKind> drmKindFromToken(QStringView token) {
    const QString t = token.trimmed().toString().toLower();
    if (t.isEmpty() || t == u"none" || t == u"clear" || t == u"false" || t == u"0") return std::nullopt;
    if (t.contains(u"widevine") || t.contains(kWidevineId)) return DrmKind::widevine;
    if (t.contains(u"playready") || t.contains(kPlayReadyId)) return DrmKind::playready;
    if (t.contains(u"fairplay") || t.contains(u"streamingkeydelivery") || t.contains(kFairPlayId))
        return DrmKind::fairplay;
    return DrmKind::cenc;
}

std::optional<DrmKind> drmKindFromKodiprop(QStringView line) {
    const QStringView t = line.trimmed();
    if (!t.startsWith(u"#KODIPROP:", Qt::CaseInsensitive)) return std::nullopt;
    const QStringView rest = t.mid(10);
    bool declares = false;
    for (QStringView word :
         {u"license_type", u"license_key", u"widevine", u"playready", u"fairplay", u"clearkey"}) {
        if (rest.contains(word, Qt::CaseInsensitive)) {
            declares = true;
            break;
        }
    }
    if (!declares) return std::nullopt;
    return drmKindFromToken(rest);
}

HeaderMap drmHintHeadersFor(DrmKind kind) {
    HeaderMap headers;
    headers.insert(drmHintHeaderName(), drmKindName(kind));
    return headers;
}

} // namespace zelv
