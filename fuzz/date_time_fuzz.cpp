// The lenient date-time reader: any text gives a date or nothing (never an overflowed
// instant), and a UTC date reads back identical from the text it writes.

#include "base/date_time.h"
#include "fuzz_support.h"

using namespace zelv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::text(data, size);
    const std::optional<DateTime> t = DateTime::parse(input);
    if (!t) return 0;
    const CivilTime c = t->civil();
    fuzz::check(c.year > -300000 && c.year < 300000, "a read year stays in range", input);
    const QString written = t->toUtc().toIsoString();
    const std::optional<DateTime> back = DateTime::parse(written);
    fuzz::check(back.has_value(), "a written date reads back", input + u" → " + written);
    fuzz::check(back->identical(t->toUtc()), "a written date is the same instant", input + u" → " + written);
    return 0;
}
