#pragma once

// Files and folders that hold user data are private to the user: folders 0700, files 0600.

#include "base/zelv_error.h"

#include <QString>

namespace zelv {

// A folder could not be made or used; the message carries the file system's error.
class PathError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Creates the folder and every missing parent, each new one 0700. A folder that exists is
// tightened to 0700 when it is ours and not a symbolic link (a link is the user's own
// arrangement: the folder it leads to is used as it is); a shared folder with the sticky bit
// (a system temporary folder) is never re-permissioned. Throws PathError when a part is not a
// folder or cannot be created, or when the folder belongs to another user.
void ensurePrivateDirectory(const QString& path);
// The same, with the user the folder must belong to (the effective user above).
void ensurePrivateDirectory(const QString& path, uint ownerId);

// A folder that others could write into or that another user owns is no place for private
// files: throws PathError saying why (links are followed: the folder they lead to counts).
void requirePrivateFolder(const QString& path);

// Sets 0600 on an existing file; false when that fails.
bool makeFilePrivate(const QString& path);

} // namespace zelv
