#pragma once

// The caption style screen's view state: what the screen shows of the profile's caption style
// (chips, sliders, dots, the preview's text style) and the one apply step every change goes
// through: the change on the caption style, then the style handed to the player. It keeps no
// style of its own.

#include "foundation/async/task_scope.h"
#include "library/playback/playback_provider.h"
#include "services/app_services/caption_style_provider.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <functional>

namespace zelv {

struct CaptionStyleProviderForeign {
    Q_GADGET
    QML_FOREIGN(zelv::CaptionStyleProvider)
    QML_NAMED_ELEMENT(CaptionStyleProvider)
    QML_UNCREATABLE("The active profile's caption style is ZelvAppState.captions.")
};

class CaptionStyleScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::CaptionStyleProvider* captions READ captions WRITE setCaptions NOTIFY captionsChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(QString preset READ presetName NOTIFY changed)
    Q_PROPERTY(QString presetLine READ presetLine NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(bool preferAss READ preferAss NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(double outlineWidth READ outlineWidth NOTIFY changed)
    Q_PROPERTY(double bottomPadding READ bottomPadding NOTIFY changed)
    Q_PROPERTY(bool backgroundEnabled READ backgroundEnabled NOTIFY changed)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY changed)
    // The sliders' shown positions: the values clamped into their ranges.
    Q_PROPERTY(double fontSizePosition READ fontSizePosition NOTIFY changed)
    Q_PROPERTY(double outlinePosition READ outlinePosition NOTIFY changed)
    Q_PROPERTY(double bottomPosition READ bottomPosition NOTIFY changed)
    Q_PROPERTY(double opacityPosition READ opacityPosition NOTIFY changed)
    Q_PROPERTY(QString fontSizeText READ fontSizeText NOTIFY changed)
    Q_PROPERTY(QString outlineText READ outlineText NOTIFY changed)
    Q_PROPERTY(QString bottomText READ bottomText NOTIFY changed)
    Q_PROPERTY(QString opacityText READ opacityText NOTIFY changed)
    // The preview text: colour, outline colour and width, weight, family ("" for the default),
    // box colour (transparent without a box).
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor outlineColor READ outlineColor NOTIFY changed)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QColor boxColor READ boxColor NOTIFY changed)
    // [{color, selected}], in the offered order.
    Q_PROPERTY(QVariantList colorDots READ colorDots NOTIFY changed)
    // [{family, label, selected, added, extra, defaultFamily}]: built-in, added, then an extra
    // chip for a family known to neither.
    Q_PROPERTY(QVariantList fontChips READ fontChips NOTIFY changed)
    Q_PROPERTY(QString fontDialogError READ fontDialogError NOTIFY fontDialogChanged)
    Q_PROPERTY(bool fontDialogOpen READ fontDialogOpen NOTIFY fontDialogChanged)

public:
    explicit CaptionStyleScreenState(QObject* parent = nullptr);
    ~CaptionStyleScreenState() override;

    static constexpr double kSizeMin = 18, kSizeMax = 56;
    static constexpr double kOutlineMin = 0, kOutlineMax = 5;
    static constexpr double kBottomMin = 8, kBottomMax = 64;
    static constexpr double kOpacityMin = 0.2, kOpacityMax = 0.9;
    static const QList<uint32_t>& offeredTextColors();
    // The chip label of a preset: the same literal in every language.
    static QString presetLabel(CaptionPreset preset);
    static QString presetLine(CaptionPreset preset);
    // The preview's height for the space it gets (height infinite: none) in a window of that
    // size; and the scale of its text.
    Q_INVOKABLE static double previewHeight(double availableWidth, double availableHeight, double windowWidth,
                                            double windowHeight);
    Q_INVOKABLE static double previewScale(double height);

    CaptionStyleProvider* captions() const { return m_captions; }
    void setCaptions(CaptionStyleProvider* captions);
    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);

    QString presetName() const;
    QString presetLine() const;
    QString badge() const;
    bool preferAss() const { return settings().preferAss(); }
    double fontSize() const { return settings().fontSize(); }
    double outlineWidth() const { return settings().outlineWidth(); }
    double bottomPadding() const { return settings().bottomPadding(); }
    bool backgroundEnabled() const { return settings().backgroundEnabled(); }
    double backgroundOpacity() const { return settings().backgroundOpacity(); }
    double fontSizePosition() const;
    double outlinePosition() const;
    double bottomPosition() const;
    double opacityPosition() const;
    QString fontSizeText() const;
    QString outlineText() const;
    QString bottomText() const;
    QString opacityText() const;
    QColor textColor() const;
    QColor outlineColor() const;
    int fontWeight() const { return settings().fontWeight(); }
    QString fontFamily() const { return settings().fontFamily().value_or(QString()); }
    QColor boxColor() const;
    QVariantList colorDots() const;
    QVariantList fontChips() const;
    QString fontDialogError() const { return m_fontDialogError; }
    bool fontDialogOpen() const { return m_fontDialogOpen; }

    // ---- changes, each through apply ----
    Q_INVOKABLE void choosePreset(const QString& preset);
    Q_INVOKABLE void setPreferAss(bool on);
    Q_INVOKABLE void setFontSize(double value);
    Q_INVOKABLE void setOutlineWidth(double value);
    Q_INVOKABLE void setBottomPadding(double value);
    Q_INVOKABLE void setBackgroundEnabled(bool on);
    Q_INVOKABLE void setBackgroundOpacity(double value);
    // ARGB as "#AARRGGBB".
    Q_INVOKABLE void setTextColor(const QColor& color);
    // "" for the default family.
    Q_INVOKABLE void chooseFont(const QString& family);
    Q_INVOKABLE void resetToOutline();
    Q_INVOKABLE void removeFont(const QString& family);

    // ---- the add-font dialog ----
    Q_INVOKABLE void openFontDialog();
    Q_INVOKABLE void closeFontDialog();
    Q_INVOKABLE void addFontByName(const QString& name);
    // The file the picker chose (a file: URL); the dialog closes once imported.
    Q_INVOKABLE void importFont(const QUrl& file);

    // The apply step: the operation on the caption style, then, while the screen lives, the
    // style handed to the player. Done once both have run.
    QCoro::Task<> apply(std::function<QCoro::Task<>(CaptionStyleProvider&)> operation);

Q_SIGNALS:
    void captionsChanged();
    void playbackChanged();
    void changed();
    void fontDialogChanged();
    // Every apply that ended; tests and the screen wait on it.
    void applied();

private:
    const CaptionStyleSettings& settings() const;
    void run(std::function<QCoro::Task<>(CaptionStyleProvider&)> operation);
    void tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)> edit);
    QCoro::Task<> runAddByName(QString name);
    QCoro::Task<> runImport(QString path);
    void setFontDialog(bool open, QString error);

    QPointer<CaptionStyleProvider> m_captions;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_changedConnection;
    QString m_fontDialogError;
    bool m_fontDialogOpen = false;
    TaskScope m_scope;
};

} // namespace zelv
