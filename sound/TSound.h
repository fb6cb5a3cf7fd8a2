#pragma once

#include "compat/TQtCompat.h"

#include <QAudio>
#include <QAudioFormat>
#include <QFile>
#include <QObject>

// Plays the short PCM cues compiled into the program. Failures (no audio device, a missing cue) are
// silent: a cue is never worth a message.
class TSound : public QObject
{
    Q_OBJECT
public:
    enum TCue { Switch = 1, Cmd = 2, Tick = 3, Error = 4, Event = 5 };

    TSound();
    ~TSound() override;

    void Play(int Cue);
    // The file of the cue last started, until the next Play; null when nothing was started.
    const QFile *StartedCue() const { return Started; }
    const TAudioSink *AudioOutput() const { return Output; }
    const QAudioFormat &CueFormat() const { return Format; }

private slots:
    void OnStateChanged(QAudio::State S);

private:
    QFile *CueFile(int Cue);

    TAudioSink *Output = nullptr;
    QFile SwitchFile;
    QFile CmdFile;
    QFile ErrorFile;
    QFile TickFile;
    QFile EventFile;
    QAudioFormat Format;
    QFile *Started = nullptr;
};
