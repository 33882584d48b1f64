/*
 * Holds the current AvatarSource in a QPointer, so current() turns null by itself once the source
 * is destroyed.
 */
#include "ui/widgets/avatar_source.h"

#include <QPointer>

namespace zelv {

namespace {
QPointer<AvatarSource>& currentSource() {
    static QPointer<AvatarSource> source;
    return source;
}
} // namespace

AvatarSource* AvatarSource::current() {
    return currentSource().data();
}

void AvatarSource::setCurrent(AvatarSource* source) {
    currentSource() = source;
}

} // namespace zelv
