#pragma once

// A generated XMLTV guide: channels ch<N>.example and programmes of an hour each (start on the
// hour, stop at :59), spread evenly over the channels from 1 March 2024 on.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace zelv::bench {

struct XmltvGuideShape {
    bool doctype = true;      // the <!DOCTYPE tv …> line after the declaration
    bool channelIcons = true; // an <icon> on each channel
    // The end of each programme's description, after "Episode N: the team meets again, ".
    const char* descriptionEnd = "where an old mystery returns.";
};

inline QByteArray makeXmltvGuide(int programmes, int channels, const XmltvGuideShape& shape = {}) {
    QByteArray out;
    out.reserve(34 * 1024 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (shape.doctype) out += "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n";
    out += "<tv>\n";
    for (int c = 0; c < channels; ++c) {
        out += "<channel id=\"ch" + QByteArray::number(c) + ".example\"><display-name>Channel " +
               QByteArray::number(c) + " HD</display-name>";
        if (shape.channelIcons) out += "<icon src=\"http://img.example/" + QByteArray::number(c) + ".png\"/>";
        out += "</channel>\n";
    }
    const int perChannel = programmes / channels;
    for (int i = 0; i < programmes; ++i) {
        const int c = i / perChannel;
        const int slot = i % perChannel;
        char start[64];
        char stop[64];
        std::snprintf(start, sizeof start, "202403%02d%02d0000 +0100", 1 + slot / 24, slot % 24);
        std::snprintf(stop, sizeof stop, "202403%02d%02d5900 +0100", 1 + slot / 24, slot % 24);
        out += "<programme start=\"";
        out += start;
        out += "\" stop=\"";
        out += stop;
        out += "\" channel=\"ch" + QByteArray::number(c) +
               ".example\">\n  <title lang=\"fr\">Programme number " + QByteArray::number(i) +
               " &amp; friends</title>\n  <desc lang=\"fr\">Episode " + QByteArray::number(slot) +
               ": the team meets again, ";
        out += shape.descriptionEnd;
        out += "</desc>\n  <icon src=\"http://img.example/p/" + QByteArray::number(i) +
               ".jpg\"/>\n</programme>\n";
    }
    out += "</tv>\n";
    return out;
}

} // namespace zelv::bench
