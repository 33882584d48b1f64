#pragma once

// The two language values of the on-demand side: the catalogue locale (sent with catalogue
// requests and catalogue source syncs) and the preferred content languages (the order of a
// title's editions, of episode variants and of the group rows). The application state sets the
// two resolvers when it wires the library; without them the platform's language applies. Both
// are read at each use and never cached, so a language change needs no rewiring.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelv {

class CatalogLocale final {
public:
    CatalogLocale();

    // The user interface's effective language code; none or null: the platform's.
    std::function<std::optional<QString>()> catalogLocaleResolver{};
    // The user's preferred content language codes; none or an empty list: the catalogue locale.
    std::function<QStringList()> preferredContentLangsResolver{};
    // The platform locale's language code as the system gives it (tests set their own).
    std::function<QString()> platformLanguageCode{};

    // The resolver's code, else the platform's with a deprecated code replaced; trimmed, and none
    // when blank.
    std::optional<QString> catalogLocaleParam() const;
    // Never empty: the normalised preferred languages, else the catalogue locale in lower case,
    // else English.
    QStringList preferredContentLangs() const;

    // The language of QLocale::system(); empty for the C locale.
    static QString systemLanguageCode();
};

} // namespace zelv
