// The language-independent part of the catalogue: lookup with English fallback, argument
// insertion and access by key name. The per-key methods and the texts are generated.

#include "l10n/app_localizations.h"

#include "app_localizations_tables.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zelv {

namespace {

using l10n_tables::kLanguages;
using l10n_tables::Slot;

// Keys and languages are plain indexes into the generated tables, so a class and tables that
// disagree on the counts must not build.
static_assert(AppLocalizations::kKeyCount == l10n_tables::kKeyCount);
static_assert(AppLocalizations::kLanguageCount == l10n_tables::kLanguageCount);

// Argument i is stored in a template as the code unit i + 1; no text holds such controls.
constexpr char16_t kLastArgumentMarker = 8;

QStringView slotText(const l10n_tables::Language& language, const Slot& slot) {
    return QStringView(language.text + slot.offset, slot.length);
}

// A negative offset marks a text this language lacks; the English one at index 0 then stands in.
// The English slot is not tested, so every key needs an English text.
QStringView templateFor(int language, int key) {
    const l10n_tables::Language& own = *kLanguages[language];
    const Slot& slot = own.entries[key];
    if (slot.offset >= 0) return slotText(own, slot);
    const l10n_tables::Language& english = *kLanguages[0];
    return slotText(english, english.entries[key]);
}

// Inserts the arguments at their markers; the arguments themselves are never scanned.
QString fill(QStringView pattern, const QStringView* args, size_t count) {
    // Enough room when each argument is used at most once; a repeated marker may make the string
    // grow.
    qsizetype size = pattern.size();
    for (size_t i = 0; i < count; ++i)
        size += args[i].size();
    QString out;
    out.reserve(size);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i].unicode();
        // Only units 1 to 8 are markers, so a tab (9) or line feed (10) stays in the text.
        if (c == 0 || c > kLastArgumentMarker) continue;
        out.append(pattern.mid(runStart, i - runStart));
        const size_t arg = size_t(c - 1);
        // A marker with no matching argument is dropped. With "xy" as the only argument, "A", unit
        // 1, "B" gives "AxyB".
        if (arg < count) out.append(args[arg]);
        runStart = i + 1;
    }
    out.append(pattern.mid(runStart));
    return out;
}

// The binary search needs kKeyNames sorted in the order of QStringView::compare. The position
// found is also the key's index into each language's entries, so names and slots must keep the
// same order.
int keyIndex(QStringView name) {
    const auto* begin = std::begin(l10n_tables::kKeyNames);
    const auto* end = std::end(l10n_tables::kKeyNames);
    const auto nameOf = [](const l10n_tables::KeyName& k) { return QStringView(k.name, k.length); };
    const auto* it = std::lower_bound(begin, end, name, [&](const l10n_tables::KeyName& k, QStringView n) {
        return nameOf(k).compare(n) < 0;
    });
    if (it == end || nameOf(*it) != name) return -1;
    return int(it - begin);
}

} // namespace

const AppLocalizations& AppLocalizations::english() {
    static const AppLocalizations catalogue(0);
    return catalogue;
}

// The comparison is exact and case-sensitive, so "PT" does not find "pt". The pointer stays valid
// until the program exits.
const AppLocalizations* AppLocalizations::forLanguageCode(QStringView code) {
    // The index sequence expands to one catalogue per language, numbered like kLanguages, so
    // all[i] belongs to kLanguages[i].
    static const auto all = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<AppLocalizations, sizeof...(I)>{AppLocalizations(int(I))...};
    }(std::make_index_sequence<kLanguageCount>());
    for (int i = 0; i < kLanguageCount; ++i) {
        if (code == QStringView(kLanguages[i]->code)) return &all[size_t(i)];
    }
    return nullptr;
}

const QStringList& AppLocalizations::supportedLanguageCodes() {
    static const QStringList codes = [] {
        QStringList list;
        // fromRawData copies nothing and takes exactly two code units, so the codes must be two
        // letters long and the table must outlive the list.
        for (const auto* language : kLanguages)
            list.append(QString::fromRawData(reinterpret_cast<const QChar*>(language->code), 2));
        return list;
    }();
    return codes;
}

// -1 means an unknown key; 0 means a known key that takes no arguments.
int AppLocalizations::argumentCount(QStringView key) {
    const int index = keyIndex(key);
    return index < 0 ? -1 : l10n_tables::kKeyNames[index].argumentCount;
}

QString AppLocalizations::languageCode() const {
    return supportedLanguageCodes().at(m_language);
}

std::optional<QString> AppLocalizations::message(QStringView key, const QStringList& args) const {
    const int index = keyIndex(key);
    // An unknown key and a wrong number of arguments both give nullopt, so no half-filled text
    // gets out.
    if (index < 0 || l10n_tables::kKeyNames[index].argumentCount != args.size()) return std::nullopt;
    if (args.isEmpty()) return lookup(index);
    // Room for eight views. The check above ties args.size() to the key's argumentCount, so no key
    // may declare more than eight.
    QStringView views[kLastArgumentMarker];
    for (qsizetype i = 0; i < args.size(); ++i)
        views[i] = args[i];
    return fill(templateFor(m_language, index), views, size_t(args.size()));
}

QString AppLocalizations::lookup(int key) const {
    const QStringView text = templateFor(m_language, key);
    // The tables are static, so the text is shared, not copied.
    return QString::fromRawData(text.data(), text.size());
}

// Unlike message(), this does not check the number of arguments; args[0] goes to marker 1, args[1]
// to marker 2.
QString AppLocalizations::format(int key, std::initializer_list<QStringView> args) const {
    return fill(templateFor(m_language, key), args.begin(), args.size());
}

} // namespace zelv
