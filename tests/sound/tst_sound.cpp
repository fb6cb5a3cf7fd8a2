// The sound cue player on a machine that may have no audio device at all.
#include "sound/TSound.h"
#include "sound/TSoundGlobal.h"

#include <QFile>
#include <QtTest>

class TstSound : public QObject
{
    Q_OBJECT
private slots:
    void constructionIsSilent();
    void outputSettings();
    void cueResources_data();
    void cueResources();
    void playStartsOnlyKnownCues_data();
    void playStartsOnlyKnownCues();
};

void TstSound::constructionIsSilent()
{
    Sound = new TSound;
    QVERIFY(!Sound->StartedCue());
    delete Sound;
    QCOMPARE(Sound, static_cast<TSound *>(nullptr)); // the player clears its own pointer
}

// The cues are raw 16-bit stereo PCM at 44100 Hz: any other format would play them as noise.
void TstSound::outputSettings()
{
    TSound player;
    const QAudioFormat &format = player.CueFormat();
    QCOMPARE(format.sampleRate(), 44100);
    QCOMPARE(format.channelCount(), 2);
    QCOMPARE(format.bytesPerFrame(), 4);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QCOMPARE(format.sampleFormat(), QAudioFormat::Int16);
#else
    QCOMPARE(format.sampleSize(), 16);
    QCOMPARE(format.sampleType(), QAudioFormat::SignedInt);
    QCOMPARE(format.byteOrder(), QAudioFormat::LittleEndian);
    QCOMPARE(format.codec(), QStringLiteral("audio/pcm"));
#endif
    const TAudioSink *output = player.AudioOutput();
    QVERIFY(output);
    QCOMPARE(output->volume(), 1.0);
    // Without an audio device Qt keeps neither the format nor the buffer size it was given.
    if (output->format().sampleRate() > 0) {
        QCOMPARE(output->format(), format);
        QCOMPARE(output->bufferSize(), 16384);
    }
}

void TstSound::cueResources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size"); // -1: not compiled in
    QTest::newRow("Switch") << "Switch.pcm" << qint64(11296);
    QTest::newRow("Cmd") << "Cmd.pcm" << qint64(43704);
    QTest::newRow("Tick") << "Tick.pcm" << qint64(-1);
    QTest::newRow("Error") << "Error.pcm" << qint64(-1);
    QTest::newRow("Event") << "Event.pcm" << qint64(-1);
}

void TstSound::cueResources()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    TSound player; // registers the resources
    QFile file(QStringLiteral(":/Resource/Sound/") + name);
    QCOMPARE(file.exists(), size >= 0);
    if (size < 0)
        return;
    QCOMPARE(file.size(), size);
    QCOMPARE(file.size() % 4, 0); // whole stereo 16-bit frames
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pcm = file.readAll();
    QVERIFY(pcm.count('\0') < pcm.size()); // not silence
}

void TstSound::playStartsOnlyKnownCues_data()
{
    QTest::addColumn<int>("cue");
    QTest::addColumn<QString>("file"); // empty: nothing starts
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1 Switch") << 1 << "Switch.pcm";
    QTest::newRow("2 Cmd") << 2 << "Cmd.pcm";
    QTest::newRow("3 Tick, not compiled in") << 3 << "";
    QTest::newRow("4 Error, not compiled in") << 4 << "";
    QTest::newRow("6") << 6 << "";
}

void TstSound::playStartsOnlyKnownCues()
{
    QFETCH(int, cue);
    QFETCH(QString, file);
    TSound player;
    player.Play(2);
    player.Play(cue); // cuts off cue 2 first
    QCOMPARE(player.StartedCue() ? player.StartedCue()->fileName() : QString(),
             file.isEmpty() ? QString() : QStringLiteral(":/Resource/Sound/") + file);
    if (player.StartedCue())
        QCOMPARE(player.StartedCue()->pos() <= 16384, true); // started from its beginning
}

QTEST_GUILESS_MAIN(TstSound)
#include "tst_sound.moc"
