#pragma once

// The actions sheet of one live category, shared by the live tab's Categories page and the
// television overlay's sections: what the sheet shows for the category (title, pinned, whether
// the parental lock can hide it and how), and the pin and hide toggles it runs.

#include "models/iptv_category.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>

namespace zelv {

class LibraryProvider;

// {id, title, pinned, canHide, hidden, hideHelp}; id is the one the sheet runs its actions on.
QVariantMap liveCategoryActionFacts(LibraryProvider& library, const IptvCategory& category,
                                    const QString& id);
QCoro::Task<> toggleLiveCategoryPinned(QPointer<LibraryProvider> library, IptvCategory category);
// Through the parental lock, with the confirmation message; nothing without a lock.
QCoro::Task<> toggleLiveCategoryHidden(QPointer<LibraryProvider> library, IptvCategory category);

} // namespace zelv
