#pragma once

// The few places where Qt 5 and Qt 6 differ in what this program uses. Everything else is written once
// for both; a new difference gets its shim here rather than an #if in the code that needs it.

#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

// The folder of Qt's own translations (qtbase_ru.qm, ...): a system folder, the same for an installed
// program and for one run from its build folder.
inline QString QtTranslationsFolder()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
class QAudioSink;
// The raw PCM output: QAudioOutput in Qt 5, QAudioSink in Qt 6 (where QAudioOutput means something else).
using TAudioSink = QAudioSink;
#else
class QAudioOutput;
using TAudioSink = QAudioOutput;
#endif

#ifdef QT_MULTIMEDIA_LIB
#include <QAudioFormat>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QAudioSink>
#else
#include <QAudioOutput>
#endif

// Signed 16-bit little-endian PCM samples. Qt 6 has no byte-order or codec setting: its samples are always
// in the machine's order, which is little-endian on every platform the program is built for.
inline void SetSigned16LittleEndian(QAudioFormat &Format)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    Format.setSampleFormat(QAudioFormat::Int16);
#else
    Format.setSampleSize(16);
    Format.setByteOrder(QAudioFormat::LittleEndian);
    Format.setSampleType(QAudioFormat::SignedInt);
    Format.setCodec(QStringLiteral("audio/pcm"));
#endif
}
#endif
