#include "keydata/TLineFields.h"

namespace TLineFields {

int Count(const QString &Line, QChar Separator) { return Line.count(Separator) + 1; }

QStringRef At(const QString &Line, QChar Separator, int Index)
{
    if (Index < 0)
        Index += Count(Line, Separator);
    if (Index < 0)
        return QStringRef();
    int start = 0;
    for (int i = 0; i < Index; ++i) {
        const int next = Line.indexOf(Separator, start);
        if (next < 0)
            return QStringRef();
        start = next + 1;
    }
    int end = Line.indexOf(Separator, start);
    if (end < 0)
        end = Line.size();
    return Line.midRef(start, end - start);
}

} // namespace TLineFields
