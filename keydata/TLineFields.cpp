/*
 * Splits a line into fields by a plain search for the separator, without any quoting; the views
 * returned point into the caller's line, whose text must outlive them.
 */
#include "keydata/TLineFields.h"

#include <algorithm>

namespace TLineFields {

int Count(QStringView Line, QChar Separator)
{
    return int(std::count(Line.begin(), Line.end(), Separator)) + 1;
}

QStringView At(QStringView Line, QChar Separator, int Index)
{
    // In "a;b;c" index -1 becomes 2, the last field; -4 becomes -1, which is no field.
    if (Index < 0)
        Index += Count(Line, Separator);
    if (Index < 0)
        return QStringView();
    qsizetype start = 0;
    for (int i = 0; i < Index; ++i) {
        const qsizetype next = Line.indexOf(Separator, start);
        if (next < 0)
            return QStringView();
        start = next + 1;
    }
    qsizetype end = Line.indexOf(Separator, start);
    if (end < 0)
        end = Line.size();
    return Line.mid(start, end - start);
}

} // namespace TLineFields
