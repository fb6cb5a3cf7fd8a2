/*
 * Plays one cue at a time through a single audio output. The constructor opens the cue files once
 * and they stay open; Play rewinds the wanted one and hands it to the output, which reads from it
 * while it plays.
 */
#include "sound/TSound.h"

#include "sound/TSoundGlobal.h"

// Q_INIT_RESOURCE must not be used inside a namespace, hence this function outside the unnamed
// one.
static void RegisterCueResources() { Q_INIT_RESOURCE(sound); }

namespace {

// At 44100 frames of 4 bytes a second this holds about 93 ms of sound.
const int BufferBytes = 16384;

void OpenCue(QFile &File, const char *Name)
{
    File.setFileName(QStringLiteral(":/Resource/Sound/") + QLatin1String(Name));
    File.open(QIODevice::ReadOnly); // a cue that is not compiled in simply stays closed
}

} // namespace

TSound::TSound() : QObject(nullptr)
{
    static const bool registered = (RegisterCueResources(), true);
    Q_UNUSED(registered)
    OpenCue(SwitchFile, "Switch.pcm");
    OpenCue(CmdFile, "Cmd.pcm");
    OpenCue(ErrorFile, "Error.pcm");
    OpenCue(TickFile, "Tick.pcm");
    OpenCue(EventFile, "Event.pcm");
    Format.setSampleRate(44100);
    Format.setChannelCount(2);
    SetSigned16LittleEndian(Format);
    Output = new TAudioSink(Format);
    Output->setBufferSize(BufferBytes);
    Output->setVolume(1.0);
    connect(Output, &TAudioSink::stateChanged, this, &TSound::OnStateChanged);
}

TSound::~TSound()
{
    for (QFile *file : {&SwitchFile, &CmdFile, &ErrorFile, &TickFile, &EventFile})
        file->close();
    delete Output;
    Sound = nullptr;
}

QFile *TSound::CueFile(int Cue)
{
    switch (Cue) {
    case Switch:
        return &SwitchFile;
    case Cmd:
        return &CmdFile;
    case Tick:
        return &TickFile;
    case Error:
        return &ErrorFile;
    case Event:
        return &EventFile;
    default:
        return nullptr;
    }
}

void TSound::Play(int Cue)
{
    // The running cue is stopped first, since its file may be the very one rewound below; an
    // unknown cue therefore just silences the output.
    Output->reset();
    Started = nullptr;
    QFile *file = CueFile(Cue);
    if (!file || !file->isOpen())
        return;
    file->seek(0);
    Output->start(file);
    Started = file;
}

void TSound::OnStateChanged(QAudio::State S) { Q_UNUSED(S) }
