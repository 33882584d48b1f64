// The title and quality rules that run on every catalogue row: display titles, grouping keys,
// year and language tags, channel name cleaning and quality buckets, on any text.

#include "fuzz_support.h"
#include "ingest/rules/display_name_cleaning.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/rules/vod_quality_key.h"
#include "ingest/rules/vod_title_scan.h"

using namespace zelv;

// Calls each rule in turn on the same text and drops most results, so what is tested there is that
// the rules return on any input. The one checked property is that collapsing spaces settles after
// a single pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString title = fuzz::text(data, size);
    const qsizetype split = title.indexOf(u'\n');
    // The group is what follows the first line break, and the title keeps the whole text: "A\nB"
    // gives the group "B" and the title "A\nB". Without a break the group is empty.
    const QString group = split < 0 ? QString() : title.mid(split + 1);

    (void)VodGrouping::displayTitleFor(title);
    // The ambiguity rule is given the normalized title, not the raw text.
    const QString normalized = VodGrouping::normalizeTitle(title);
    (void)VodGrouping::isAmbiguousBareTitle(normalized);
    (void)VodGrouping::yearFromTitle(title);
    (void)VodGrouping::languageFromTitle(title);
    (void)VodGrouping::languageFromCategory(group);
    (void)VodGrouping::knownLangCode(QStringView(title).left(3));
    (void)VodGrouping::nameGroupKeyFor(false, QStringLiteral("s1"), title, std::nullopt);
    (void)VodGrouping::nameGroupKeyFor(true, std::nullopt, title, 2001);
    (void)VodGrouping::tagHaystackFor({}, group, std::nullopt, {}, title);
    (void)cleanIptvDisplayName(title);
    (void)VodQualityKey::forTexts(std::nullopt, std::nullopt, group, std::nullopt, title, group);
    (void)vod_title_scan::scanLangPrefix(title);
    (void)vod_title_scan::scanCategoryLangTag(title);
    (void)vod_title_scan::scanYear(title);
    const QString collapsed = vod_title_scan::collapseSpaces(title);
    fuzz::check(vod_title_scan::collapseSpaces(collapsed) == collapsed, "collapsing spaces is idempotent",
                title);
    return 0;
}
