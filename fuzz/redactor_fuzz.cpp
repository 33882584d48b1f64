// The log redactor: a registered secret never survives scrubbing, as it is or percent-encoded,
// wherever it stands in the line. The input is the line; the secret goes in at a point the
// first byte picks.

#include "foundation/diagnostics/log_redactor.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace zelv;

namespace {

const QString kSecret = QStringLiteral("Hq7-s3cr3t/Vx9 pw");

LogRedactor& redactor() {
    static LogRedactor* r = [] {
        auto* made = new LogRedactor;
        made->registerSecret(kSecret);
        made->registerSecret(QStringLiteral("ab1")); // short: masked in credential positions
        return made;
    }();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QString line = fuzz::text(data + 1, size - 1);
    (void)redactor().scrub(line);

    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kSecret));
    const QString forms[] = {kSecret, encoded};
    const QString& form = forms[data[0] & 1];
    const qsizetype at = line.isEmpty() ? 0 : qsizetype(data[0] >> 1) % (line.size() + 1);
    QString withSecret = line;
    // Never split a surrogate pair: the secret goes in at a character boundary.
    const qsizetype cut = (at > 0 && at < line.size() && line[at].isLowSurrogate()) ? at - 1 : at;
    withSecret.insert(cut, form);
    const QString scrubbed = redactor().scrub(withSecret);
    fuzz::check(!scrubbed.contains(kSecret), "a registered secret never survives", withSecret);
    fuzz::check(!scrubbed.contains(encoded), "an encoded secret never survives", withSecret);
    return 0;
}
