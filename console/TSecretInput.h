#pragma once

#include <QString>

// A password typed on the terminal without being shown.
namespace TSecretInput {

// Whether standard input is a terminal one can ask on.
bool CanAsk();
// Prompt on standard error, then one line from standard input with the echo off; false at its end.
bool Ask(const QString &Prompt, QString *Answer);

} // namespace TSecretInput
