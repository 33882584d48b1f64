/*
 * Keeps one table of proxy presets and looks rows up by host or by id. The table is built on the
 * first call of all(), and both lookups return references into it, so a caller may hold them for
 * the life of the program. A lookup that finds nothing falls back to the first row, which ties the
 * row order to the behaviour.
 */
#include "models/proxy_preset.h"

#include "base/text.h"
#include "models/enum_names.h"

namespace zelv {

namespace {
// Position is the only link between a name and its id, so the names must stand in the declaration
// order of ProxyPresetId.
constexpr const char16_t* kIdNames[] = {u"custom", u"nordVpn", u"pia", u"torGuard", u"privateVpn"};

// The custom row must stay first, because matchHost returns table.first() when no provider fits.
// Its pattern list is empty.
QList<ProxyPreset> makeTable() {
    return {
        {ProxyPresetId::custom,
         QStringLiteral("Custom"),
         ProxyType::socks5,
         QStringLiteral("proxy.example.com"),
         1080,
         {},
         std::nullopt},
        {ProxyPresetId::nordVpn,
         QStringLiteral("NordVPN"),
         ProxyType::socks5,
         QStringLiteral("amsterdam.nl.socks.nordhold.net"),
         1080,
         {QStringLiteral("nordhold.net"), QStringLiteral("nordcdn.com")},
         QStringLiteral("https://my.nordaccount.com/dashboard/nordvpn/manual-configuration/")},
        {ProxyPresetId::pia,
         QStringLiteral("PIA"),
         ProxyType::socks5,
         QStringLiteral("proxy-nl.privateinternetaccess.com"),
         1080,
         {QStringLiteral("privateinternetaccess.com")},
         QStringLiteral("https://www.privateinternetaccess.com/account/client-sign-in")},
        {ProxyPresetId::torGuard,
         QStringLiteral("TorGuard"),
         ProxyType::socks5,
         QStringLiteral("proxy.torguard.org"),
         1080,
         {QStringLiteral("torguard.org"), QStringLiteral("torguard.net"), QStringLiteral("secureconnect.me")},
         QStringLiteral("https://torguard.net/clientarea.php?action=changepw")},
        {ProxyPresetId::privateVpn,
         QStringLiteral("PrivateVPN"),
         ProxyType::socks5,
         QStringLiteral("se-sto.pvdata.host"),
         1080,
         {QStringLiteral("pvdata.host"), QStringLiteral("privatevpn.com")},
         QStringLiteral("https://privatevpn.com/control-panel/")},
    };
}
} // namespace

QString toName(ProxyPresetId v) {
    return enumName(std::span(kIdNames), v);
}
std::optional<ProxyPresetId> proxyPresetIdFromName(QStringView name) {
    return enumFromName<ProxyPresetId>(std::span(kIdNames), name);
}
QString toDiagnosticString(ProxyPresetId v) {
    return QStringLiteral("ProxyPresetId.") + toName(v);
}

const QList<ProxyPreset>& ProxyPreset::all() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const QList<ProxyPreset> kTable = makeTable();
    return kTable;
}

const ProxyPreset& ProxyPreset::matchHost(const QString& host) {
    const QList<ProxyPreset>& table = all();
    const QString h = text::trim(host).toLower();
    // A blank host is settled here as custom, before any pattern is tried.
    if (h.isEmpty()) return table.first();
    for (const ProxyPreset& preset : table) {
        if (preset.id == ProxyPresetId::custom) continue;
        // The test is a case-sensitive substring search on the lowered host, so a pattern with a
        // capital letter would never match. Subdomains match without patterns of their own, and if
        // two providers fitted, the earlier row would win.
        for (const QString& pattern : preset.hostPatterns)
            if (h.contains(pattern)) return preset;
    }
    return table.first();
}

const ProxyPreset& ProxyPreset::byId(ProxyPresetId id) {
    for (const ProxyPreset& preset : all())
        if (preset.id == id) return preset;
    return all().first(); // unreachable: the table has a row for every id
}

} // namespace zelv
