#pragma once

// What the system handed over at launch: the first argument that is a link of the app, an
// external media address, a magnet link or an existing file, for the application state to open
// once the library has loaded.

#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

// args without the program's own name; options ("-…") are skipped. An existing file is given
// as its file: address.
std::optional<QString> captureLaunchLink(const QStringList& args);

} // namespace zelv
