#pragma once

// Open and engine failures as the session shows and logs them: the DRM wording where it
// applies, credentials masked (engine texts carry the addresses they failed on).

#include <QString>
#include <QStringView>

#include <exception>

namespace zelv {

QString shownPlayerError(QStringView text);
QString shownPlayerError(const std::exception& failure);
// The failure's own text, masked, without the DRM wording.
QString ownPlayerErrorText(const std::exception& failure);

} // namespace zelv
