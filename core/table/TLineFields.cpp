#include "core/table/TLineFields.h"

#include <algorithm>

namespace TLineFields {

int Count(QStringView Line, QChar Separator)
{
    return int(std::count(Line.begin(), Line.end(), Separator)) + 1;
}

QStringView At(QStringView Line, QChar Separator, int Index)
{
    if (Index < 0)
        Index += Count(Line, Separator);
    if (Index < 0)
        return QStringView();
    // A plain scan: table lines are short, and this runs for every row of every list building.
    const QChar *const begin = Line.begin(), *const end = Line.end();
    const QChar *start = begin;
    for (int i = 0; i < Index; ++i) {
        start = std::find(start, end, Separator);
        if (start == end)
            return QStringView();
        ++start;
    }
    return QStringView(start, std::find(start, end, Separator));
}

} // namespace TLineFields
