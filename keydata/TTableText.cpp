#include "keydata/TTableText.h"

#include <algorithm>

int TTableText::SourceLine(int Row) const
{
    if (Row < 0 || Row >= RowCount())
        return 0;
    const auto after = std::upper_bound(LineSteps.cbegin(), LineSteps.cend(), Row,
                                        [](int R, const TLineStep &Step) { return R < Step.Row; });
    return Row + (after - 1)->Offset;
}
