#pragma once

// The generated playlists the ingest benches run on: live channels with the usual attributes,
// one entry in five a film; and one shaped like a provider's.

#include <QByteArray>
#include <QString>

namespace zelv::bench {

inline QByteArray benchM3uPlaylist(int entries) {
    QByteArray out;
    out.reserve(entries * 240);
    out += "#EXTM3U url-tvg=\"http://epg.example.com/guide.xml.gz\"\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray g = QByteArray::number(i / 700);
        if (i % 5 == 4) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"FR - Film " + n +
                   "\" tvg-logo=\"http://img.example/p/" + n + ".jpg\" group-title=\"VOD | Films " + g +
                   "\",FR - Film " + n + " (2019)\nhttp://tv.example:8080/movie/u123/p456/" + n + ".mkv\n";
        } else {
            out += "#EXTINF:-1 tvg-id=\"channel" + n + ".fr\" tvg-name=\"FR: Chaîne " + n +
                   "\" tvg-logo=\"http://logo.example/c/" + n + ".png\" group-title=\"FR | Infos " + g +
                   "\" catchup-days=\"7\",FR: Chaîne " + n + " HD\nhttp://tv.example:8080/live/u123/p456/" +
                   n + ".ts\n";
        }
    }
    return out;
}

// A provider's playlist: every entry with tvg-id, tvg-name, tvg-logo, a "Country | Genre" group,
// catch-up and catch-up days; titles with a country prefix and a quality suffix; stream
// addresses with the user and password in their path; a tenth of the entries films and series
// episodes with .mp4 and .mkv addresses.
inline QByteArray benchProviderPlaylist(int entries) {
    static const char* const kCountries[] = {"UK", "FR", "DE", "ES", "IT", "PL", "TR", "NL", "US", "AR"};
    static const char* const kGenres[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "General"};
    static const char* const kQualities[] = {" HD", " FHD", " SD", " 4K"};
    QByteArray out;
    out.reserve(qsizetype(entries) * 290);
    out += "#EXTM3U url-tvg=\"http://epg.provider.example/xmltv.php?username=u123&password=p456\"\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray base = QByteArray::number(i / 4);
        const QByteArray country(kCountries[(i / 4) % 10]);
        const QByteArray genre(kGenres[(i / 40) % 7]);
        if (i % 10 == 9) {
            const bool episode = i % 20 == 19;
            QByteArray title = country;
            if (episode)
                title += ": Show " + base + " S01 E" + QByteArray::number(i % 12);
            else
                title += ": Film " + base + " (" + QByteArray::number(1980 + i % 45) + ")";
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + title +
                   "\" tvg-logo=\"http://img.provider.example/" + (episode ? "series/" : "movie/") + n +
                   ".jpg\" group-title=\"" + country + " | " + (episode ? "Series" : "Films") +
                   "\" catchup=\"default\" catchup-days=\"0\"," + title + "\nhttp://provider.example:8080/" +
                   (episode ? "series" : "movie") + "/u123/p456/" + n + (episode ? ".mkv" : ".mp4") + "\n";
            continue;
        }
        const QByteArray title = country + ": " + genre + " " + base + kQualities[i % 4];
        out += "#EXTINF:-1 tvg-id=\"" + genre.toLower() + base + "." + country.toLower() + "\" tvg-name=\"" +
               title + "\" tvg-logo=\"http://logo.provider.example/picons/" + base + ".png\" group-title=\"" +
               country + " | " + genre + "\" catchup=\"default\" catchup-days=\"" +
               QByteArray::number(1 + i % 7) + "\"," + title +
               "\nhttp://provider.example:8080/live/u123/p456/" + n + ".ts\n";
    }
    return out;
}

} // namespace zelv::bench
