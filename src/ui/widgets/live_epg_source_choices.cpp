/*
 * Maps between the guide source setting, an input mode with an optional value, and the single
 * string a picker selects. Off, provider and URL have reserved strings, and an attached source is
 * listed by its id. The setters store what the owner hands in and emit changed, from which items
 * and shownValue can be read again. choose stores nothing: it emits picked, and the owner has to
 * set the new input and value for the shown choice to move.
 */
#include "ui/widgets/live_epg_source_choices.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

namespace zelv {

namespace {

// Looked up at each call rather than kept, so labels come from the catalogue in use at that time.
const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

} // namespace

bool LiveEpgSourceChoices::isSentinel(const QString& value) {
    // The length test demands something between the two pairs of underscores: "__a__" passes,
    // while "___" and "____" do not, though both start and end with a pair.
    return value.size() > 4 && value.startsWith(u"__") && value.endsWith(u"__");
}

QString LiveEpgSourceChoices::shownValueFor(LiveEpgInput input, const std::optional<QString>& value,
                                            const QStringList& optionIds) {
    switch (input) {
    case LiveEpgInput::off:
        return kOff;
    case LiveEpgInput::provider:
        return kProvider;
    case LiveEpgInput::urlOrFile:
        return kUrl;
    case LiveEpgInput::attached:
        break;
    }
    const QString id = value.value_or(QString()).trimmed();
    // An attached id that is blank or no longer among the options shows as the provider entry, so
    // the result is a value that items lists.
    return !id.isEmpty() && optionIds.contains(id) ? id : kProvider;
}

std::optional<LiveEpgSourceChoices::Choice>
LiveEpgSourceChoices::choiceFor(const QString& picked, const std::optional<QString>& current) {
    if (picked.isEmpty()) return std::nullopt;
    // Off carries the current value along, whereas provider and URL drop it.
    if (picked == kOff) return Choice{LiveEpgInput::off, current};
    if (picked == kProvider) return Choice{LiveEpgInput::provider, std::nullopt};
    if (picked == kUrl) return Choice{LiveEpgInput::urlOrFile, std::nullopt};
    // Not a sentinel this picker lists: never taken as a source id.
    if (isSentinel(picked)) return std::nullopt;
    return Choice{LiveEpgInput::attached, picked};
}

QString LiveEpgSourceChoices::providerLabel(const AppLocalizations& t, LiveEpgProviderKind kind) {
    switch (kind) {
    case LiveEpgProviderKind::playlist:
        return t.epgSourceFromPlaylist();
    case LiveEpgProviderKind::iptvProvider:
        return t.epgSourceFromProvider();
    case LiveEpgProviderKind::mediaServer:
        return t.epgSourceServerGuide();
    }
    // Reached only by a kind outside the three cases above.
    return t.epgSourceFromProvider();
}

LiveEpgSourceChoices::LiveEpgSourceChoices(QObject* parent) : QObject(parent) {}

void LiveEpgSourceChoices::setKind(const QString& kind) {
    const std::optional<LiveEpgProviderKind> k = liveEpgProviderKindFromName(kind);
    // An unknown name leaves the old kind in place, and an equal one emits nothing, which keeps
    // bindings from running again for no change.
    if (!k || *k == m_kind) return;
    m_kind = *k;
    Q_EMIT changed();
}

void LiveEpgSourceChoices::setInput(const QString& input) {
    const std::optional<LiveEpgInput> i = liveEpgInputFromName(input);
    if (!i || *i == m_input) return;
    m_input = *i;
    Q_EMIT changed();
}

void LiveEpgSourceChoices::setValue(const QString& value) {
    // QML hands over a plain string, so empty stands for no value; choose does the reverse when it
    // reports a choice.
    const std::optional<QString> v = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    if (v == m_value) return;
    m_value = v;
    Q_EMIT changed();
}

void LiveEpgSourceChoices::setOptions(const QVariantList& options) {
    if (options == m_options) return;
    m_options = options;
    Q_EMIT changed();
}

QStringList LiveEpgSourceChoices::optionIds() const {
    QStringList out;
    for (const QVariant& o : m_options)
        out.append(o.toMap().value(QStringLiteral("id")).toString());
    return out;
}

QString LiveEpgSourceChoices::shownValue() const {
    return shownValueFor(m_input, m_value, optionIds());
}

QVariantList LiveEpgSourceChoices::items() const {
    const auto item = [](const QString& value, const QString& label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    // The three fixed entries come first, then the attached sources in the order given.
    QVariantList out{item(kOff, l10n().epgSourceOff()), item(kProvider, providerLabel(l10n(), m_kind)),
                     item(kUrl, l10n().epgSourceUrlOrFile())};
    for (const QVariant& o : m_options) {
        const QVariantMap m = o.toMap();
        out.append(
            item(m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("name")).toString()));
    }
    return out;
}

QString LiveEpgSourceChoices::helpText() const {
    return m_kind == LiveEpgProviderKind::mediaServer ? l10n().epgSourceHelpMediaServer()
                                                      : l10n().epgSourceHelpIptv();
}

void LiveEpgSourceChoices::choose(const QString& pickedValue) {
    const std::optional<Choice> c = choiceFor(pickedValue, m_value);
    // An empty pick or an unlisted sentinel ends here without a signal.
    if (!c) return;
    Q_EMIT picked(toName(c->input), c->value.value_or(QString()));
}

} // namespace zelv
