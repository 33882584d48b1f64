/*
 * Converts int, long and long long, signed or unsigned, to decimal text on construction;
 * QString::number ignores the locale and adds no group separators.
 */
#include "l10n/l10n_arg.h"

namespace zelv {

L10nArg::L10nArg(int value) : m_text(QString::number(value)) {}
L10nArg::L10nArg(long value) : m_text(QString::number(value)) {}
L10nArg::L10nArg(long long value) : m_text(QString::number(value)) {}
L10nArg::L10nArg(unsigned value) : m_text(QString::number(value)) {}
L10nArg::L10nArg(unsigned long value) : m_text(QString::number(value)) {}
L10nArg::L10nArg(unsigned long long value) : m_text(QString::number(value)) {}

} // namespace zelv
