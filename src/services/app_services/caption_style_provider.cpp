/*
 * Supplies the fixed list of font families on offer, built once on the first call and shared by
 * every caller through one const reference.
 */
#include "services/app_services/caption_style_provider.h"

namespace zelv {

using namespace Qt::StringLiterals;

const QList<std::optional<QString>>& CaptionStyleProvider::builtInFamilies() {
    static const QList<std::optional<QString>> families = {
        std::nullopt, u"Roboto"_s,  u"Trebuchet MS"_s,    u"Arial"_s,       u"Segoe UI"_s,
        u"Verdana"_s, u"Georgia"_s, u"Times New Roman"_s, u"Courier New"_s, u"Comic Sans MS"_s,
    };
    return families;
}

} // namespace zelv
