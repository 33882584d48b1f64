/*
 * Turns the profile's caption style into values for the screen and sends each change back along
 * one path. The getters read settings() at the time of the call. A change is wrapped as an
 * operation and passed to run(), which starts apply() on m_scope: it awaits the operation, then
 * gives the resulting style to the playback engine and emits applied(). The font dialog's
 * coroutines await the same apply() and afterwards decide whether to close the dialog or show an
 * error. Code that resumes after an await tests a liveness token before it touches a member.
 */
#include "ui/screens/captions/caption_style_screen_state.h"

#include "library/playback/playback_engine.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// A function-local static, since settings() returns a reference that has to outlive the call.
const CaptionStyleSettings& defaultSettings() {
    static const CaptionStyleSettings defaults;
    return defaults;
}

// fromRgba keeps the alpha of an 0xAARRGGBB value; the QColor constructor that takes a QRgb
// ignores it, so a half-transparent box would turn solid.
QColor argb(uint32_t value) {
    return QColor::fromRgba(value);
}

// The library's labels of the built-in families; the default one is the caller's.
QString familyLabel(const std::optional<QString>& family) {
    return family.value_or(QString());
}

} // namespace

CaptionStyleScreenState::CaptionStyleScreenState(QObject* parent) : QObject(parent) {}

CaptionStyleScreenState::~CaptionStyleScreenState() {
    // Ends the scope whose tokens apply() and the dialog coroutines test when they resume.
    m_scope.dispose();
}

const QList<uint32_t>& CaptionStyleScreenState::offeredTextColors() {
    static const QList<uint32_t> colors = {0xFFFFFFFF, 0xFFFFEB3B, 0xFFB3E5FC, 0xFFFFCDD2};
    return colors;
}

QString CaptionStyleScreenState::presetLabel(CaptionPreset preset) {
    switch (preset) {
    case CaptionPreset::standard:
        return u"Standard"_s;
    case CaptionPreset::outline:
        return u"Outline"_s;
    case CaptionPreset::shadow:
        return u"Shadow"_s;
    case CaptionPreset::boxed:
        return u"Boxed"_s;
    case CaptionPreset::custom:
        return u"Custom"_s;
    }
    return u"Custom"_s;
}

QString CaptionStyleScreenState::presetLine(CaptionPreset preset) {
    switch (preset) {
    case CaptionPreset::standard:
        return u"Clean white captions with a light outline"_s;
    case CaptionPreset::outline:
        return u"White text with a hard black outline, no box"_s;
    case CaptionPreset::shadow:
        return u"Soft drop shadow, no background box"_s;
    case CaptionPreset::boxed:
        return u"Semi-transparent black box behind text"_s;
    case CaptionPreset::custom:
        return u"Your own size, font, colors, and outline"_s;
    }
    return {};
}

double CaptionStyleScreenState::previewHeight(double availableWidth, double availableHeight,
                                              double windowWidth, double windowHeight) {
    // The limit is 200 unless the window is wider than tall. Example: 400 of available width asks
    // for 225, which a tall window cuts to 200; a 900 x 360 window sets the limit to 360 * 0.42 =
    // 151.2, so the preview is 151.2 high.
    double limit = 200;
    if (windowWidth > windowHeight) limit = std::clamp(windowHeight * 0.42, 112.0, 168.0);
    double height = std::min(availableWidth * 9.0 / 16.0, limit);
    // An infinite, NaN or zero available height sets no bound; only a real positive one may shrink
    // the preview further.
    if (std::isfinite(availableHeight) && availableHeight > 0) height = std::min(height, availableHeight);
    return std::max(0.0, height);
}

double CaptionStyleScreenState::previewScale(double height) {
    // Text has its full size from a height of 180 up. A height of 151.2 gives 0.84, and below 99
    // the scale stays at 0.55 so that the text remains readable.
    return std::clamp(height / 180.0, 0.55, 1.0);
}

void CaptionStyleScreenState::setCaptions(CaptionStyleProvider* captions) {
    if (m_captions == captions) return;
    disconnect(m_changedConnection);
    m_captions = captions;
    if (captions)
        m_changedConnection =
            connect(captions, &ChangeNotifier::changed, this, &CaptionStyleScreenState::changed);
    emit captionsChanged();
    // The style getters notify through changed(), so bindings must be told to read them again for
    // the new caption style. setPlayback() needs no such signal, as no getter of the style depends
    // on the player.
    emit changed();
}

void CaptionStyleScreenState::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    m_playback = playback;
    emit playbackChanged();
}

// Without a caption style the getters fall back to default settings, so they can be called before
// one is set.
const CaptionStyleSettings& CaptionStyleScreenState::settings() const {
    return m_captions ? m_captions->settings() : defaultSettings();
}

// ---- what the screen shows ----

QString CaptionStyleScreenState::presetName() const {
    return toName(settings().preset());
}

QString CaptionStyleScreenState::presetLine() const {
    return presetLine(settings().preset());
}

QString CaptionStyleScreenState::badge() const {
    QString text = u"Preview · "_s + presetLabel(settings().preset());
    if (settings().preferAss()) text += u" · ASS preferred"_s;
    return text;
}

// Only the slider's position is clamped; the text beside it shows the stored value. A stored size
// of 60 puts the slider at 56 while fontSizeText() still says 60.
double CaptionStyleScreenState::fontSizePosition() const {
    return std::clamp(fontSize(), kSizeMin, kSizeMax);
}
double CaptionStyleScreenState::outlinePosition() const {
    return std::clamp(outlineWidth(), kOutlineMin, kOutlineMax);
}
double CaptionStyleScreenState::bottomPosition() const {
    return std::clamp(bottomPadding(), kBottomMin, kBottomMax);
}
double CaptionStyleScreenState::opacityPosition() const {
    return std::clamp(backgroundOpacity(), kOpacityMin, kOpacityMax);
}

QString CaptionStyleScreenState::fontSizeText() const {
    return QString::number(std::lround(fontSize()));
}
QString CaptionStyleScreenState::outlineText() const {
    return QString::number(outlineWidth(), 'f', 1);
}
QString CaptionStyleScreenState::bottomText() const {
    return QString::number(std::lround(bottomPadding()));
}
QString CaptionStyleScreenState::opacityText() const {
    // Rounded rather than cut off, because a fraction times 100 may land just beside the whole
    // number: 0.29 * 100 is slightly under 29 in a double and would otherwise show as 28%.
    return QString::number(std::lround(backgroundOpacity() * 100)) + u'%';
}

QColor CaptionStyleScreenState::textColor() const {
    return argb(settings().textColor());
}

QColor CaptionStyleScreenState::outlineColor() const {
    return argb(settings().outlineColor());
}

QColor CaptionStyleScreenState::boxColor() const {
    const CaptionTextStyle style = settings().textStyle();
    // Whether there is a box is read from the derived text style, not from the enabled flag; no
    // background colour there means a transparent box.
    return style.backgroundColor ? argb(*style.backgroundColor) : QColor(Qt::transparent);
}

QVariantList CaptionStyleScreenState::colorDots() const {
    QVariantList out;
    // The whole 32-bit value is compared, alpha included, so a colour that differs from an offered
    // one only in its alpha selects no dot.
    for (uint32_t color : offeredTextColors())
        out.append(QVariantMap{{u"color"_s, argb(color)}, {u"selected"_s, settings().textColor() == color}});
    return out;
}

QVariantList CaptionStyleScreenState::fontChips() const {
    const std::optional<QString>& current = settings().fontFamily();
    QVariantList out;
    // Tracks whether some chip stands for the current family. No family set counts as known from
    // the start, which is what makes reading *current below valid.
    bool known = !current.has_value();
    for (const std::optional<QString>& family : CaptionStyleProvider::builtInFamilies()) {
        // Two empty optionals compare equal, so the default family's chip is selected when no
        // family is set.
        const bool selected = family == current;
        known = known || selected;
        out.append(QVariantMap{{u"family"_s, familyLabel(family)},
                               {u"label"_s, familyLabel(family)},
                               {u"selected"_s, selected},
                               {u"defaultFamily"_s, !family.has_value()},
                               {u"added"_s, false},
                               {u"extra"_s, false}});
    }
    if (m_captions) {
        for (const CustomCaptionFont& font : m_captions->customFonts()) {
            const bool selected = current && *current == font.family();
            known = known || selected;
            out.append(QVariantMap{{u"family"_s, font.family()},
                                   {u"label"_s, font.family()},
                                   {u"selected"_s, selected},
                                   {u"defaultFamily"_s, false},
                                   {u"added"_s, true},
                                   {u"extra"_s, false}});
        }
    }
    // The style can name a family that is in neither list, for instance one whose added font is no
    // longer there. It gets its own selected chip, so the choice in force stays visible.
    if (!known)
        out.append(QVariantMap{{u"family"_s, *current},
                               {u"label"_s, *current},
                               {u"selected"_s, true},
                               {u"defaultFamily"_s, false},
                               {u"added"_s, false},
                               {u"extra"_s, true}});
    return out;
}

// ---- the apply step ----

QCoro::Task<> CaptionStyleScreenState::apply(std::function<QCoro::Task<>(CaptionStyleProvider&)> operation) {
    // Taken before the first suspension, while the screen surely exists. The token and the local
    // QPointer stay usable in the coroutine's frame even if the screen is destroyed.
    const LivenessToken alive = m_scope.token();
    QPointer<CaptionStyleProvider> captions = m_captions;
    // With no caption style the operation is not run, and applied() is not emitted.
    if (!captions) co_return;
    co_await operation(*captions);
    // Either object may have gone while the operation was suspended. An exception from the
    // operation leaves here as well, so the player is then not touched.
    if (!alive || !captions) co_return;
    if (QPointer<PlaybackProvider> playback = m_playback) {
        // Local copies, read after the operation so that they hold its result, and independent of
        // the caption style while the engine call is suspended.
        const CaptionStyleSettings style = captions->settings();
        const std::optional<QString> fonts = captions->extraFontsDir();
        co_await playback->engine().applyCaptionStyle(style, fonts);
        if (!alive) co_return;
    }
    emit applied();
}

void CaptionStyleScreenState::run(std::function<QCoro::Task<>(CaptionStyleProvider&)> operation) {
    m_scope.start(apply(std::move(operation)), [](std::exception_ptr) {
        // The caption style reports its own failures; the screen shows what it holds.
    });
}

namespace {
// The helpers from here to removeOn() are plain functions because a coroutine lambda reaches its
// captures through the lambda object. As parameters, the edit, preset or font live in the
// coroutine's own frame until it ends.
QCoro::Task<> tweakOn(CaptionStyleProvider& captions,
                      std::function<CaptionStyleSettings(CaptionStyleSettings)> edit) {
    co_await captions.tweak(std::move(edit));
}
QCoro::Task<> presetOn(CaptionStyleProvider& captions, CaptionPreset preset) {
    co_await captions.applyPreset(preset);
}
QCoro::Task<> preferAssOn(CaptionStyleProvider& captions, bool on) {
    co_await captions.setPreferAss(on);
}
QCoro::Task<> resetOn(CaptionStyleProvider& captions) {
    // Both changes belong to one operation, so the player gets the style once, after the second,
    // and applied() is emitted once.
    co_await captions.applyPreset(CaptionPreset::outline);
    co_await captions.setPreferAss(true);
}
QCoro::Task<> removeOn(CaptionStyleProvider& captions, CustomCaptionFont font) {
    co_await captions.removeCustomFont(std::move(font));
}
} // namespace

// The edit is a function of the settings it is given rather than a finished style, so a setter
// names just the field it changes and does not need to read the others first.
void CaptionStyleScreenState::tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)> edit) {
    run([edit](CaptionStyleProvider& c) { return tweakOn(c, edit); });
}

void CaptionStyleScreenState::choosePreset(const QString& name) {
    const std::optional<CaptionPreset> preset = captionPresetFromName(name);
    // A name that matches no preset is ignored, leaving the style as it is.
    if (!preset) return;
    const CaptionPreset chosen = *preset;
    run([chosen](CaptionStyleProvider& c) { return presetOn(c, chosen); });
}

void CaptionStyleScreenState::setPreferAss(bool on) {
    run([on](CaptionStyleProvider& c) { return preferAssOn(c, on); });
}

void CaptionStyleScreenState::setFontSize(double value) {
    tweak([value](CaptionStyleSettings s) { return s.copyWith({.fontSize = value}); });
}

void CaptionStyleScreenState::setOutlineWidth(double value) {
    tweak([value](CaptionStyleSettings s) { return s.copyWith({.outlineWidth = value}); });
}

void CaptionStyleScreenState::setBottomPadding(double value) {
    tweak([value](CaptionStyleSettings s) { return s.copyWith({.bottomPadding = value}); });
}

void CaptionStyleScreenState::setBackgroundEnabled(bool on) {
    tweak([on](CaptionStyleSettings s) { return s.copyWith({.backgroundEnabled = on}); });
}

void CaptionStyleScreenState::setBackgroundOpacity(double value) {
    tweak([value](CaptionStyleSettings s) { return s.copyWith({.backgroundOpacity = value}); });
}

void CaptionStyleScreenState::setTextColor(const QColor& color) {
    // rgba() packs the colour with its alpha as 0xAARRGGBB, the form that colorDots() compares
    // with.
    const uint32_t value = color.rgba();
    tweak([value](CaptionStyleSettings s) { return s.copyWith({.textColor = value}); });
}

void CaptionStyleScreenState::chooseFont(const QString& family) {
    tweak([family](CaptionStyleSettings s) {
        // An empty name means the default family. It is passed on as a clear flag, so the style
        // ends up without a family instead of with an empty one.
        return family.isEmpty() ? s.copyWith({.clearFontFamily = true}) : s.copyWith({.fontFamily = family});
    });
}

void CaptionStyleScreenState::resetToOutline() {
    run([](CaptionStyleProvider& c) { return resetOn(c); });
}

void CaptionStyleScreenState::removeFont(const QString& family) {
    if (!m_captions) return;
    for (const CustomCaptionFont& font : m_captions->customFonts()) {
        if (font.family() != family) continue;
        // A copy, because the removal runs as a task that may go on after this loop and its
        // reference are gone. Only the first font of that family is removed; an unknown family
        // does nothing.
        const CustomCaptionFont removed = font;
        run([removed](CaptionStyleProvider& c) { return removeOn(c, removed); });
        return;
    }
}

// ---- the add-font dialog ----

void CaptionStyleScreenState::setFontDialog(bool open, QString error) {
    // Open flag and error share one signal, which is sent only when one of them differs. Showing
    // the same error twice in a row therefore does not notify again.
    if (m_fontDialogOpen == open && m_fontDialogError == error) return;
    m_fontDialogOpen = open;
    m_fontDialogError = std::move(error);
    emit fontDialogChanged();
}

void CaptionStyleScreenState::openFontDialog() {
    setFontDialog(true, {});
}

void CaptionStyleScreenState::closeFontDialog() {
    setFontDialog(false, {});
}

void CaptionStyleScreenState::addFontByName(const QString& name) {
    if (name.trimmed().isEmpty()) {
        // A blank name starts no task; the dialog is kept open, or opened, with the hint.
        setFontDialog(true, u"fontNameHint"_s);
        return;
    }
    m_scope.start(runAddByName(name.trimmed()), [](std::exception_ptr) {});
}

namespace {
QCoro::Task<> addByNameOn(CaptionStyleProvider& captions, QString name) {
    co_await captions.addCustomFontByName(std::move(name));
}
// An operation given to apply() returns no value, so the import's result code leaves through this
// shared pointer, which the coroutine co-owns.
QCoro::Task<> importOn(CaptionStyleProvider& captions, QString path,
                       std::shared_ptr<std::optional<QString>> code) {
    *code = co_await captions.importFontFile(std::move(path));
}
} // namespace

QCoro::Task<> CaptionStyleScreenState::runAddByName(QString name) {
    const LivenessToken alive = m_scope.token();
    // If adding fails with an exception, it is rethrown here and the closing step is skipped, so
    // the dialog stays open.
    co_await apply([name](CaptionStyleProvider& c) { return addByNameOn(c, name); });
    if (alive && m_fontDialogOpen) closeFontDialog();
}

void CaptionStyleScreenState::importFont(const QUrl& file) {
    if (file.isEmpty()) return;
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    // Clears the error of an earlier attempt but keeps the open flag, so importing while the
    // dialog is closed does not open it.
    setFontDialog(m_fontDialogOpen, {});
    m_scope.start(runImport(path), [](std::exception_ptr) {});
}

QCoro::Task<> CaptionStyleScreenState::runImport(QString path) {
    const LivenessToken alive = m_scope.token();
    auto code = std::make_shared<std::optional<QString>>();
    co_await apply([path, code](CaptionStyleProvider& c) { return importOn(c, path, code); });
    // A dialog closed during the import stays closed: the result is dropped instead of opening it
    // again with an error.
    if (!alive || !m_fontDialogOpen) co_return;
    // An empty optional means that no error code came back. Codes other than the two named below
    // share the last message.
    if (!code->has_value()) {
        closeFontDialog();
    } else if (**code == CaptionStyleProvider::kNotFound) {
        setFontDialog(true, u"fontImportNotFound"_s);
    } else if (**code == CaptionStyleProvider::kBadFormat) {
        setFontDialog(true, u"fontImportBadFormat"_s);
    } else {
        setFontDialog(true, u"fontImportNoFamily"_s);
    }
}

} // namespace zelv
