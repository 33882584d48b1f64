#pragma once

// The generated playlist the ingest benches run on: live channels with the usual attributes,
// one entry in five a film.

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

} // namespace zelv::bench
