#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The one way a table line is cut into fields: at every separator, empty fields kept, nothing trimmed
// and no quoting. The table view and the key list building both use it.
namespace TLineFields {

int Count(QStringView Line, QChar Separator);

// Field number Index counting from 0; a negative Index counts from the end (-1 is the last field).
// An index outside the line gives an empty field.
QStringView At(QStringView Line, QChar Separator, int Index);

} // namespace TLineFields
