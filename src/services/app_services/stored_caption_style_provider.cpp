/*
 * Holds one profile's caption style and custom fonts in memory and writes changes to its
 * LibraryStore. Style edits go through update(), which changes memory and notifies listeners
 * before the save, so the view does not wait for storage. bindProfile() raises m_generation;
 * load() and the style save compare it when they resume and drop work that belongs to an earlier
 * binding. Imported font files are copied into the store's font folder and registered with Qt for
 * previews.
 */
#include "services/app_services/stored_caption_style_provider.h"

#include "foundation/async/ui_yield.h"
#include "foundation/fonts/opentype_font_name.h"
#include "storage/stores/library_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Lower case only: extensionOf() lowers a picked file's suffix, while isSafeFontFileName()
// compares as is and refuses "a.TTF".
const QStringList kFontExtensions = {u".ttf"_s, u".otf"_s, u".ttc"_s, u".otc"_s};
// Leaves room for the "_2" style number that importFontFile() may add: isSafeFontFileName()
// accepts stems of up to 72 characters.
constexpr qsizetype kMaxStem = 64;

QString profileOrDefault(const QString& id) {
    return id.isEmpty() ? LibraryStore::kDefaultProfileId : id;
}

QString extensionOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

bool sameFamily(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Runs after the frame on values it owns, so it outlives nothing.
QCoro::Task<> saveStyle(std::shared_ptr<LibraryStore> store, CaptionStyleSettings settings) {
    co_await store->saveCaptionStyle(std::move(settings));
}

} // namespace

StoredCaptionStyleProvider::StoredCaptionStyleProvider(std::function<void()> onChange, QString profileId)
    : m_onChange(std::move(onChange)), m_profileId(profileOrDefault(profileId)) {
    m_scope.start(load(), [](std::exception_ptr) {
        // Reported by the load itself; the defaults stay.
    });
}

StoredCaptionStyleProvider::~StoredCaptionStyleProvider() = default;

void StoredCaptionStyleProvider::dispose() {
    m_scope.dispose();
    disposeNotifier();
}

// "My Font: Bold" becomes "My_Font_Bold". A family without any kept character falls back to one
// shared stem, so different families can get the same stem and the caller has to make the file
// name unique.
QString StoredCaptionStyleProvider::safeFileStem(const QString& family) {
    static const QRegularExpression notKept(u"[^A-Za-z0-9_\\s-]+"_s);
    static const QRegularExpression blanks(u"\\s+"_s);
    QString stem = family;
    stem.remove(notKept);
    stem = stem.trimmed();
    stem.replace(blanks, u"_"_s);
    // Blanks other than ASCII ones are gone with the rest: only the file id's characters stay.
    stem.remove(QRegularExpression(u"[^A-Za-z0-9_-]"_s));
    stem.truncate(kMaxStem);
    return stem.isEmpty() ? u"caption_font"_s : stem;
}

bool StoredCaptionStyleProvider::isSafeFontFileName(const QString& fileName) {
    // Splitting at the last dot leaves any earlier dot in the stem, where the pattern refuses it,
    // as it does a slash: "../a.ttf" and "a.b.ttf" both fail. A name without a dot, or with only a
    // leading one, fails below.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) return false;
    static const QRegularExpression stem(u"^[A-Za-z0-9_-]{1,72}$"_s);
    return stem.match(fileName.left(dot)).hasMatch() && kFontExtensions.contains(fileName.mid(dot));
}

// Fonts added by name alone have no file, so a list of only those gives no folder.
std::optional<QString> StoredCaptionStyleProvider::extraFontsDir() const {
    if (!m_fontsDir) return std::nullopt;
    for (const CustomCaptionFont& font : m_fonts)
        if (font.fileName() && !font.fileName()->isEmpty()) return m_fontsDir;
    return std::nullopt;
}

// ---- loading and profiles ----

QCoro::Task<> StoredCaptionStyleProvider::load() {
    const LivenessToken alive = m_scope.token();
    const uint64_t generation = m_generation;
    // The order matters: alive is tested first, so m_generation is not read through an object that
    // is gone.
    const auto current = [&] { return alive && generation == m_generation; };
    m_loadRunning = true;
    // Kept until the end, so a failed read still finishes the loading state and notifies before
    // the caller gets the exception.
    std::exception_ptr failure;
    try {
        if (!m_store) m_store = std::make_shared<LibraryStore>(m_profileId);
        // The local pointer keeps the store alive when bindProfile() resets m_store during a wait.
        std::shared_ptr<LibraryStore> store = m_store;
        CaptionStyleSettings settings = co_await store->loadCaptionStyle();
        if (!current()) co_return;
        m_settings = settings;
        // The style is already in place here, so it stays even when reading the fonts fails.
        QList<CustomCaptionFont> fonts = co_await store->loadCustomCaptionFonts();
        if (!current()) co_return;
        m_fonts = fonts;
        m_fontsDir = store->captionFontsDirectory();
        registerFonts();
    } catch (...) {
        failure = std::current_exception();
    }
    // An outdated load leaves the flags alone, because they now belong to the load that replaced
    // it.
    if (!current()) co_return;
    m_loadRunning = false;
    m_loading = false;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> StoredCaptionStyleProvider::bindProfile(QString profileId) {
    const QString id = profileOrDefault(profileId);
    // Binding the same profile does nothing once its load has finished. While one is running it
    // starts over, so the awaited task covers a complete load.
    if (id == m_profileId && !m_loadRunning) co_return;
    ++m_generation;
    m_profileId = id;
    m_store.reset();
    m_settings = CaptionStyleSettings();
    m_fonts.clear();
    m_fontsDir.reset();
    // Only the record of names is cleared. The next profile may have another file for the same
    // family, and registerFont() would skip it otherwise.
    m_registered.clear();
    m_loading = true;
    notifyListeners();
    co_await load();
}

// Unlike bindProfile(), this keeps the current style and fonts until the new ones arrive and does
// not raise the generation.
QCoro::Task<> StoredCaptionStyleProvider::reloadFromStore() {
    m_loading = true;
    notifyListeners();
    co_await load();
}

void StoredCaptionStyleProvider::registerFonts() {
    for (const CustomCaptionFont& font : std::as_const(m_fonts))
        registerFont(font);
}

void StoredCaptionStyleProvider::registerFont(const CustomCaptionFont& font) {
    // Each family is registered once, as a second call would add the same data to Qt's font
    // database again.
    if (!m_fontsDir || !font.fileName() || m_registered.contains(font.family())) return;
    const QString& name = *font.fileName();
    if (!isSafeFontFileName(name)) {
        qDebug().noquote() << "Caption font preview load failed for"
                           << font.family() + u": unsafe file name"_s;
        return;
    }
    QFile file(QDir(*m_fontsDir).filePath(name));
    if (!file.exists()) return;
    QString error;
    // QFontDatabase needs a QGuiApplication, so a plain QCoreApplication ends here. The chain
    // stops at the first failure, and the family is then not recorded, so a later call tries
    // again.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error = u"no user interface"_s;
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (QFontDatabase::addApplicationFontFromData(file.readAll()) < 0) {
        error = u"the toolkit refused the font"_s;
    }
    if (!error.isEmpty()) {
        qDebug().noquote() << u"Caption font preview load failed for "_s + font.family() + u": "_s + error;
        return;
    }
    m_registered.insert(font.family());
}

// ---- style changes ----

QCoro::Task<> StoredCaptionStyleProvider::persistStyle() {
    const LivenessToken alive = m_scope.token();
    const uint64_t generation = m_generation;
    // Taken at the time of the edit, so the save cannot land in the store of a profile bound
    // later. Without a store the edit stays in memory and m_onChange is not called.
    std::shared_ptr<LibraryStore> store = m_store;
    if (!store) co_return;
    // The style at the time of the save: of quick edits, the last one is what stays.
    const StoredCaptionStyleProvider* self = this;
    co_await persistAfterFrame([store, alive, generation, self]() -> QCoro::Task<> {
        // Runs later, so alive is tested before self is read. An outdated save returns a task that
        // does nothing.
        if (!alive || generation != self->m_generation) return []() -> QCoro::Task<> { co_return; }();
        // saveStyle() gets its own copy of the settings and does not read the provider while it
        // writes.
        return saveStyle(store, self->m_settings);
    });
    if (!alive || generation != m_generation) co_return;
    if (m_onChange) m_onChange();
}

QCoro::Task<> StoredCaptionStyleProvider::update(CaptionStyleSettings settings) {
    m_settings = std::move(settings);
    notifyListeners();
    co_await persistStyle();
}

QCoro::Task<> StoredCaptionStyleProvider::setPreferAss(bool value) {
    // Goes straight to update(), so the chosen preset stays; tweak() would turn it into custom.
    co_await update(m_settings.copyWith({.preferAss = value}));
}

QCoro::Task<> StoredCaptionStyleProvider::applyPreset(CaptionPreset preset) {
    // A preset replaces the whole style except preferAss, which keeps the user's present choice.
    co_await update(CaptionStyleSettings::forPreset(preset).copyWith({.preferAss = m_settings.preferAss()}));
}

QCoro::Task<>
StoredCaptionStyleProvider::tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)> edit) {
    // The custom mark is set after the edit, so it wins over whatever preset the edit returns.
    co_await update(edit(m_settings).copyWith({.preset = CaptionPreset::custom}));
}

QCoro::Task<> StoredCaptionStyleProvider::tweakFamily(std::optional<QString> family) {
    co_await tweak([family](CaptionStyleSettings s) {
        // A field left out of copyWith() keeps its value, so going back to no family needs its own
        // flag.
        return family ? s.copyWith({.fontFamily = *family}) : s.copyWith({.clearFontFamily = true});
    });
}

// ---- fonts ----

QCoro::Task<> StoredCaptionStyleProvider::persistFonts(QList<CustomCaptionFont> fonts) {
    m_fonts = fonts;
    notifyListeners();
    std::shared_ptr<LibraryStore> store = m_store;
    if (store) co_await store->saveCustomCaptionFonts(std::move(fonts));
}

// Looks among the built-in families, then the stored ones, and adds an entry only when neither
// matches. Case is ignored and the known spelling wins: typing "my font" with "My Font" stored
// selects "My Font". A blank name gives false.
QCoro::Task<bool> StoredCaptionStyleProvider::addCustomFontByName(QString name) {
    const QString family = name.trimmed();
    if (family.isEmpty()) co_return false;
    for (const std::optional<QString>& builtIn : builtInFamilies()) {
        if (builtIn && sameFamily(*builtIn, family)) {
            co_await tweakFamily(*builtIn);
            co_return true;
        }
    }
    for (const CustomCaptionFont& font : std::as_const(m_fonts)) {
        if (sameFamily(font.family(), family)) {
            // A copy, since m_fonts may be replaced while tweakFamily() waits.
            const QString stored = font.family();
            co_await tweakFamily(stored);
            co_return true;
        }
    }
    QList<CustomCaptionFont> fonts = m_fonts;
    fonts.append(CustomCaptionFont(family));
    co_await persistFonts(std::move(fonts));
    co_await tweakFamily(family);
    co_return true;
}

// Gives nullopt on success and a reason for a file that can't be used; failing to store the copy
// throws instead. The family name is read before anything is written, so a refused file leaves
// nothing behind.
QCoro::Task<std::optional<QString>> StoredCaptionStyleProvider::importFontFile(QString path) {
    const QString extension = extensionOf(path);
    if (!kFontExtensions.contains(extension)) co_return kBadFormat;
    QFile source(path);
    if (!QFileInfo(path).isFile()) co_return kNotFound;
    if (!source.open(QIODevice::ReadOnly)) co_return kNotFound;
    const QByteArray bytes = source.readAll();
    source.close();
    const std::optional<QString> read = readOpenTypeFamilyName(bytes);
    const QString family = read ? read->trimmed() : QString();
    if (family.isEmpty()) co_return kNoFamily;

    // An import can come while no store exists yet, so it is made here for the bound profile.
    if (!m_store) m_store = std::make_shared<LibraryStore>(m_profileId);
    const QString folder = m_store->captionFontsDirectory();
    m_fontsDir = folder;
    const QDir dir(folder);
    const QString stem = safeFileStem(family);
    // Existing files are not overwritten. Importing "My Font" a second time writes My_Font_2.ttf
    // beside My_Font.ttf, and the loop over m_fonts below then removes the older file.
    QString target = stem + extension;
    for (int n = 2; dir.exists(target); ++n)
        target = stem + u'_' + QString::number(n) + extension;

    // Written whole or not at all.
    QSaveFile out(dir.filePath(target));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ZelvError(u"Could not store the font file: "_s + out.errorString());

    QList<CustomCaptionFont> fonts;
    for (const CustomCaptionFont& font : std::as_const(m_fonts)) {
        // The entry of the same family is left out and its file deleted, but only under a name
        // that passes the check, since the name comes from storage.
        if (!sameFamily(font.family(), family)) {
            fonts.append(font);
        } else if (font.fileName() && *font.fileName() != target && isSafeFontFileName(*font.fileName())) {
            QFile::remove(dir.filePath(*font.fileName()));
        }
    }
    const CustomCaptionFont added(family, target);
    fonts.append(added);
    co_await persistFonts(std::move(fonts));
    // Without this, registerFont() would take the family as done and the preview would keep the
    // replaced file.
    m_registered.remove(family);
    registerFont(added);
    co_await tweakFamily(family);
    co_return std::nullopt;
}

QCoro::Task<> StoredCaptionStyleProvider::removeCustomFont(CustomCaptionFont font) {
    QList<CustomCaptionFont> fonts;
    for (const CustomCaptionFont& f : std::as_const(m_fonts))
        if (!sameFamily(f.family(), font.family())) fonts.append(f);
    // An entry added by name has no file to delete, and a stored name that fails the check is left
    // alone while its entry still goes.
    if (font.fileName() && m_fontsDir && isSafeFontFileName(*font.fileName()))
        QFile::remove(QDir(*m_fontsDir).filePath(*font.fileName()));
    co_await persistFonts(std::move(fonts));
    const std::optional<QString>& current = m_settings.fontFamily();
    // Captions that used the removed font go back to no chosen family; any other choice stays.
    if (current && sameFamily(*current, font.family())) co_await tweakFamily(std::nullopt);
}

} // namespace zelv
