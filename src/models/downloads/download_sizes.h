#pragma once

// What a plain download's file is called and how large an unannounced one is taken to be. Pure.

#include "models/media_item.h"

#include <QString>

#include <cstdint>

namespace zelv {

// ".ts" for an archive (timeshift) address; else the first of .mp4, .mkv, .webm, .avi, .mov and
// .ts that ends the address's path; else ".mp4".
QString guessDownloadExtension(const QString& address);

// An HLS address: the path ends with ".m3u8" (the whole address when it does not parse), or
// the address holds ".m3u8?" or "/m3u8".
bool looksLikeHlsAddress(const QString& address);

// 500 KiB a second of a catch-up item's whole seconds: what a recording without a length is
// expected to weigh. 0 for anything else.
int64_t estimatedCatchupBytes(const MediaItem& item);

// Task ids name files: only [A-Za-z0-9_-]{1,64}.
bool isSafeDownloadId(QStringView id);

} // namespace zelv
