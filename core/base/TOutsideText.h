#pragma once

#include <QString>

// Text that came from outside (file names, device replies, table cells, lines of a checked file), made
// fit for a terminal or a label: control characters are shown escaped, so a name or a reply can neither
// move the cursor nor recolour the screen nor show as a box glyph, and a long text is cut.
namespace TOutsideText {

// The longest outside text shown, as the window's boxes show it.
const int MaxShown = 200;
// The longest message of ours that carries one outside text (a file name, a reply) inside.
const int MaxShownMessage = MaxShown + 100;

// Text with every control character written as \xNN (line and paragraph separators and the
// direction overrides as \uNNNN), cut after Limit characters with "…".
QString Shown(const QString &Text, int Limit = MaxShown);
// A file or folder name, with the system's separators ("C:\Таблицы\keys.csv" on Windows), shown the same way.
QString ShownPath(const QString &Path, int Limit = MaxShown);
// A message of ours with outside text inside (a file name, a reply), shown the same way.
inline QString ShownMessage(const QString &Text) { return Shown(Text, MaxShownMessage); }
// Text for a widget that takes any text that looks like markup as rich text (a tooltip): written as rich
// text that shows it as it is, its tags as text, its line ends kept.
QString AsRichText(const QString &Text);

} // namespace TOutsideText
