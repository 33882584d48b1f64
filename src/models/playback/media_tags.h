#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string>

namespace zelv {

// True when some tag, trimmed and lower-cased, is "audio-only".
bool mediaTagsIndicateAudioOnly(const QStringList& tags);

// The address's path (the text itself when it has no URL form), lower-cased and without one
// trailing "/", ends with an audio file extension; or its host contains "radio".
bool looksLikeAudioOnlyUrl(QStringView address);

// The same test for many addresses in turn (a playlist's): the scheme and authority of the last
// address are kept, and one that starts with them has only its path read.
class AudioOnlyUrls {
public:
    bool test(QStringView address);

private:
    std::u16string m_authority; // of the last address with one, up to its path
    bool m_hostRadio = false;
};

// The trimmed, lower-cased group contains "radio", "audio only" or "audio-only", or the word
// music or audio standing alone.
bool looksLikeRadioGroup(const std::optional<QString>& group);
bool looksLikeRadioGroup(QStringView group);

} // namespace zelv
