/*
 * Maps the build's ZELV_HOST text to a host kind and gives each kind its name and label, with an
 * override taking precedence over the build's value.
 */
#include "foundation/host/zelv_host.h"

#include "models/enum_names.h"

#ifndef ZELV_HOST
#define ZELV_HOST "android"
#endif

namespace zelv {

namespace {
// Both arrays follow the order of the ZelvHostKind enumerators, and a new kind needs an entry in
// each.
constexpr const char16_t* kHostNames[] = {u"android", u"tizen", u"webos"};
constexpr const char16_t* kHostLabels[] = {u"Android", u"Tizen", u"webOS"};

std::optional<ZelvHostKind> g_override;
} // namespace

QString toName(ZelvHostKind v) {
    return enumName(std::span(kHostNames), v);
}

std::optional<ZelvHostKind> zelvHostKindFromName(QStringView name) {
    return enumFromName<ZelvHostKind>(std::span(kHostNames), name);
}

QString toDiagnosticString(ZelvHostKind v) {
    return QStringLiteral("ZelvHostKind.") + toName(v);
}

ZelvHostKind ZelvHost::kindFromSetting(QStringView setting) {
    // Case is ignored but spaces are not: "TIZEN" is tizen, " tizen" is android.
    const QString lower = setting.toString().toLower();
    if (lower == u"tizen") return ZelvHostKind::tizen;
    if (lower == u"webos") return ZelvHostKind::webos;
    return ZelvHostKind::android;
}

ZelvHostKind ZelvHost::current() {
    // Read on each call, ahead of the value computed once, so a test can switch hosts repeatedly.
    if (g_override) return *g_override;
    static const ZelvHostKind kBuilt = kindFromSetting(QStringLiteral(ZELV_HOST));
    return kBuilt;
}

QString ZelvHost::label() {
    return enumName(std::span(kHostLabels), current());
}

void ZelvHost::overrideForTesting(std::optional<ZelvHostKind> kind) {
    g_override = kind;
}

} // namespace zelv
