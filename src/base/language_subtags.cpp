/*
 * Finds the replacement for a deprecated language code by binary search in a sorted table fixed at
 * compile time. The search gives a view into the table or nullopt, and the QString form wraps that
 * view or falls back to its input. Nothing here changes at run time, so concurrent lookups need no
 * lock.
 */
#include "base/language_subtags.h"

#include <algorithm>
#include <iterator>

namespace zelv::languages {

namespace {

// Deprecated language subtags of the IANA language subtag registry with a preferred value,
// sorted by the deprecated code.
constexpr LanguageReplacement kDeprecatedLanguages[] = {
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"},   {u"iw", u"he"},   {u"jeg", u"oyb"},
    {u"ji", u"yi"},   {u"jw", u"jv"},   {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"},
    {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"},
    {u"mo", u"ro"},   {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
};

} // namespace

// The span points at static storage, so it stays valid for the whole run.
std::span<const LanguageReplacement> deprecatedLanguages() {
    return kDeprecatedLanguages;
}

std::optional<QStringView> preferredLanguage(QStringView code) {
    const auto* end = std::end(kDeprecatedLanguages);
    // The search relies on the rows being in the order this comparison gives; a row out of place
    // could be missed.
    const auto* it = std::lower_bound(
        std::begin(kDeprecatedLanguages), end, code,
        [](const LanguageReplacement& r, QStringView c) { return QStringView(r.deprecated).compare(c) < 0; });
    // lower_bound gives the first row not less than the code, so equality must still be checked:
    // "iw" lands on its own row and gives "he", while "en" lands on "gav" and gives nullopt. A
    // code past "yuu" gives end, which must not be dereferenced.
    if (it != end && QStringView(it->deprecated) == code) return QStringView(it->preferred);
    return std::nullopt;
}

QString currentLanguageCode(const QString& code) {
    // Looked up once; the result is not looked up again.
    const auto preferred = preferredLanguage(code);
    // The table's texts are static: share them instead of copying.
    if (preferred) return QString::fromRawData(preferred->constData(), preferred->size());
    return code;
}

} // namespace zelv::languages
