// Column texts: any text parses without raising, and every key's effect
// stays within its range.

#include <QString>
#include <cstdint>
#include <cstdlib>

#include "ColumnSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int columns = data[0] % 40;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const ColumnSpec spec = ParseColumnSpec(text, columns);
    if (spec.Width && (*spec.Width < 0 || *spec.Width > kColumnSpecMaxWidth))
        std::abort();
    if (spec.Index && (*spec.Index < 0 || *spec.Index >= columns))
        std::abort();
    if (spec.Title && spec.Title->isEmpty())
        std::abort();
    // Keys ignore case, so the lower-case text has the same effect.
    const ColumnSpec lower = ParseColumnSpec(text.toLower(), columns);
    if (lower.Width != spec.Width || lower.Index != spec.Index || lower.WordWrap != spec.WordWrap
        || lower.CheckBox != spec.CheckBox || lower.AutoWidth != spec.AutoWidth || lower.Align != spec.Align)
        std::abort();
    return 0;
}
