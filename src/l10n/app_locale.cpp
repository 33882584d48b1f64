#include "l10n/app_locale.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace zelv {

namespace {

struct Replacement {
    const char16_t* deprecated;
    const char16_t* preferred;
};

// Deprecated language subtags of the IANA language subtag registry with a preferred value,
// sorted by the deprecated code.
constexpr Replacement kDeprecatedLanguages[] = {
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

bool isAsciiLetters(QStringView s) {
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

bool isAsciiDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

AppLocale::AppLocale(const QString& language, const QString& script, const QString& country)
    : m_language(replaceDeprecatedLanguage(language)), m_script(script), m_country(country) {}

QString AppLocale::replaceDeprecatedLanguage(const QString& code) {
    const auto* end = std::end(kDeprecatedLanguages);
    const auto* it = std::lower_bound(
        std::begin(kDeprecatedLanguages), end, code,
        [](const Replacement& r, const QString& c) { return QStringView(r.deprecated).compare(c) < 0; });
    if (it != end && QStringView(it->deprecated) == code)
        return QString::fromRawData(reinterpret_cast<const QChar*>(it->preferred),
                                    QStringView(it->preferred).size());
    return code;
}

AppLocale AppLocale::parse(QStringView identifier) {
    // POSIX forms carry an encoding and a modifier after the name.
    QStringView name = identifier;
    for (const QChar stop : {u'.', u'@'}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0) name = name.left(at);
    }
    QString language, script, country;
    qsizetype start = 0;
    int part = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != u'_' && name[i] != u'-') continue;
        const QStringView subtag = name.mid(start, i - start);
        start = i + 1;
        if (part++ == 0) {
            language = subtag.toString();
        } else if (script.isEmpty() && country.isEmpty() && subtag.size() == 4 && isAsciiLetters(subtag)) {
            script = subtag.toString();
        } else if (country.isEmpty() && ((subtag.size() == 2 && isAsciiLetters(subtag)) ||
                                         (subtag.size() == 3 && isAsciiDigits(subtag)))) {
            country = subtag.toString();
        }
    }
    return AppLocale(language, script, country);
}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
    return parse(locale.name());
}

QString AppLocale::identifier() const {
    QString id = m_language;
    if (!m_script.isEmpty()) id += u'_' + m_script;
    if (!m_country.isEmpty()) id += u'_' + m_country;
    return id;
}

} // namespace zelv
