#include "TJsonArrayStream.h"

#include <QJsonDocument>
#include <QTextStream>

namespace {

const int BatchValues = 1024;

} // namespace

TJsonArrayStream::TJsonArrayStream(QTextStream &Out) : Out(Out) { Out << '['; }

void TJsonArrayStream::Append(const QJsonValue &Value)
{
    Batch.append(Value);
    if (Batch.size() == BatchValues)
        Flush();
}

void TJsonArrayStream::Close()
{
    Flush();
    Out << ']';
}

// A batch is written as the inside of its own array: the values without the brackets around them.
void TJsonArrayStream::Flush()
{
    if (Batch.isEmpty())
        return;
    const QByteArray text = QJsonDocument(Batch).toJson(QJsonDocument::Compact);
    if (Written)
        Out << ',';
    Out << QString::fromUtf8(text.mid(1, text.size() - 2));
    Written = true;
    Batch = QJsonArray();
}
