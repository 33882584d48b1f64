#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

class AppLocalizations;

// The heading of a "For you" shelf as shown.
struct ForYouShelfHeading {
    QString title;
    std::optional<QString> subtitle;

    bool operator==(const ForYouShelfHeading&) const = default;
};

// The heading of a "For you" shelf in the catalogue's language, from the shelf's id and the
// English title and subtitle stored with it. Ids it does not know keep their stored texts; data
// such as a channel group name stays as stored.
ForYouShelfHeading localizeForYouShelf(const AppLocalizations& l10n, QStringView id,
                                       const QString& storedTitle,
                                       const std::optional<QString>& storedSubtitle);

} // namespace zelv
