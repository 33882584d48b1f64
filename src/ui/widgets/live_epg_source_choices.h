#pragma once

// The "EPG source" field of a live source's form: one dropdown of where the guide comes from
// (none, the source's own guide, a URL or file, or an attached guide source). The form keeps
// the choice as a LiveEpgInput and a string; this translates between that pair and the
// dropdown's values, three sentinels ("__epg_off__", "__epg_provider__", "__epg_url__") and
// the ids of the attachable sources.

#include "models/live_epg_input.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

namespace zelv {

class AppLocalizations;

class LiveEpgSourceChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // By name: "playlist", "iptvProvider", "mediaServer".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    // By name: "off", "provider", "urlOrFile", "attached".
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY changed)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY changed)
    // {id, name} of the guide sources that may be attached, in display order.
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY changed)
    Q_PROPERTY(QString shownValue READ shownValue NOTIFY changed)
    // {value, label}: the three sentinels, then one per option.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(bool showsLocation READ showsLocation NOTIFY changed)

public:
    static inline const QString kOff = QStringLiteral("__epg_off__");
    static inline const QString kProvider = QStringLiteral("__epg_provider__");
    static inline const QString kUrl = QStringLiteral("__epg_url__");

    struct Choice {
        LiveEpgInput input = LiveEpgInput::off;
        std::optional<QString> value{};
    };
    static bool isSentinel(const QString& value);
    // What the dropdown shows for the form's pair; an attachment that is not among the
    // options reads as the source's own guide.
    static QString shownValueFor(LiveEpgInput input, const std::optional<QString>& value,
                                 const QStringList& optionIds);
    // What a pick reports; "None" keeps the current value. None for an empty pick.
    static std::optional<Choice> choiceFor(const QString& picked, const std::optional<QString>& current);
    static QString providerLabel(const AppLocalizations& l10n, LiveEpgProviderKind kind);

    explicit LiveEpgSourceChoices(QObject* parent = nullptr);

    QString kind() const { return toName(m_kind); }
    void setKind(const QString& kind);
    QString input() const { return toName(m_input); }
    void setInput(const QString& input);
    QString value() const { return m_value.value_or(QString()); }
    void setValue(const QString& value);
    QVariantList options() const { return m_options; }
    void setOptions(const QVariantList& options);
    QString shownValue() const;
    QVariantList items() const;
    QString helpText() const;
    bool showsLocation() const { return m_input == LiveEpgInput::urlOrFile; }

    // The dropdown picked this value: reports the pair through picked(input, value).
    Q_INVOKABLE void choose(const QString& pickedValue);

Q_SIGNALS:
    void changed();
    // input by name; value empty for none.
    void picked(const QString& input, const QString& value);

private:
    QStringList optionIds() const;

    LiveEpgProviderKind m_kind = LiveEpgProviderKind::playlist;
    LiveEpgInput m_input = LiveEpgInput::provider;
    std::optional<QString> m_value;
    QVariantList m_options;
};

} // namespace zelv
