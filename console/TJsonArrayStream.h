#pragma once

#include <QJsonArray>

class QTextStream;

// Writes a JSON array of any length as its values come: they are turned into text by the toolkit's JSON
// classes a batch at a time, so the array takes only a batch's memory.
class TJsonArrayStream
{
public:
    explicit TJsonArrayStream(QTextStream &Out);
    void Append(const QJsonValue &Value);
    // Writes the values still held and the closing bracket.
    void Close();

private:
    void Flush();

    QTextStream &Out;
    QJsonArray Batch;
    bool Written = false;
};
