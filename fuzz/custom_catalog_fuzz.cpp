// The custom catalogue reader over any bytes: a document is read or refused with one of its
// own errors, never a crash; what it reads twice gives the same ids, and a downloaded document
// keeps only web addresses and magnet links to play.

#include "fuzz_support.h"
#include "services/catalogs/custom_catalog_reader.h"

using namespace zelv;

namespace {

const CatalogClientProfile kProfile{.appVersion = QStringLiteral("1.0.0"),
                                    .platform = QStringLiteral("linux"),
                                    .device = QStringLiteral("desktop"),
                                    .capabilities = {QStringLiteral("downloads")}};

std::optional<CustomCatalogParseResult> read(const std::string& input) {
    try {
        CustomCatalogReader reader(kProfile);
        return reader.parse(input, std::nullopt, kProfile, QStringLiteral("fuzz"));
    } catch (const ZelvError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(fuzz::bytes(data, size));
    const std::optional<CustomCatalogParseResult> first = read(input);
    if (!first) return 0;
    const std::optional<CustomCatalogParseResult> again = read(input);
    fuzz::check(again.has_value(), "a document read once reads again", QString::fromStdString(input));
    fuzz::check(again->entries.size() == first->entries.size(), "the same rows",
                QString::fromStdString(input));
    for (qsizetype i = 0; i < first->entries.size(); ++i) {
        const MediaItem& row = first->entries.at(i);
        fuzz::check(row.id() == again->entries.at(i).id(), "stable ids", row.id());
        const QString url = row.playUrl().toLower();
        fuzz::check(url.isEmpty() || url.startsWith(u"http://") || url.startsWith(u"https://") ||
                        url.startsWith(u"magnet:"),
                    "web or magnet play addresses only", row.playUrl());
    }
    (void)packCustomCatalogVod(*first, QStringLiteral("fuzz"));
    return 0;
}
