#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Zip packages for tests, member by member as a spreadsheet program stores them (deflated), and the
// smallest workbooks built from their sheets' XML.
namespace TZipMaker {

using TMembers = QList<QPair<QString, QByteArray>>;

QByteArray Zip(const TMembers &Members);
// An .xlsx package of the given sheets (each the XML inside <sheetData>, named "Лист1", "Лист2", ...), with
// the shared strings' <si> elements and the number formats' <numFmt> elements given, and cellXfs whose
// style i uses the format id Styles[i].
QByteArray Xlsx(const QList<QByteArray> &SheetData, const QByteArray &SharedStrings = QByteArray(),
                const QByteArray &NumberFormats = QByteArray(), const QList<int> &Styles = {});
// The same package's members, for a test that changes one of them.
TMembers XlsxMembers(const QList<QByteArray> &SheetData, const QByteArray &SharedStrings = QByteArray(),
                     const QByteArray &NumberFormats = QByteArray(), const QList<int> &Styles = {});
// The content.xml body of an .ods: the XML inside <office:spreadsheet>.
QByteArray OdsContent(const QByteArray &Tables);
QByteArray Ods(const QByteArray &Tables);

} // namespace TZipMaker
