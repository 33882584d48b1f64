#pragma once

// The built-in proxy presets that the network settings offer and recognise: a custom entry and
// four VPN providers' SOCKS5 services.

#include "models/proxy_settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelv {

enum class ProxyPresetId { custom, nordVpn, pia, torGuard, privateVpn };

QString toName(ProxyPresetId v);
std::optional<ProxyPresetId> proxyPresetIdFromName(QStringView name);
QString toDiagnosticString(ProxyPresetId v);

struct ProxyPreset {
    ProxyPresetId id;
    QString label;
    ProxyType type;
    QString host;
    int port;
    QStringList hostPatterns; // lower-case provider domains; a host containing one is the provider's
    std::optional<QString> credentialsUrl; // where the user finds the provider's proxy credentials

    // The five presets, in ProxyPresetId order.
    static const QList<ProxyPreset>& all();
    // The provider whose domain occurs in the host (trimmed, any case); custom when none does.
    static const ProxyPreset& matchHost(const QString& host);
    static const ProxyPreset& byId(ProxyPresetId id);
};

} // namespace zelv
