#!/usr/bin/env python3
"""Writes the program's two sound cues as headerless 16-bit stereo PCM at 44100 Hz."""
import math
import os
import struct

RATE = 44100
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sound", "Resource", "Sound")


def tone(frames, notes, volume=0.35):
    """Soft bell-like notes one after another, each with a quick attack and an exponential fade."""
    data = bytearray()
    per_note = frames // len(notes)
    for n in range(frames):
        k = min(n // per_note, len(notes) - 1)
        t = (n - k * per_note) / RATE
        freq = notes[k]
        env = min(1.0, t * 400) * math.exp(-t * 18)
        s = env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)) / 1.3
        fade = min(1.0, (frames - n) / 200)  # no click at the end
        v = int(max(-1.0, min(1.0, s * volume * fade)) * 32767)
        data += struct.pack("<hh", v, v)
    return bytes(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    cues = {"Switch.pcm": tone(2824, [1568.0]), "Cmd.pcm": tone(10926, [880.0, 1318.5])}
    for name, pcm in cues.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(pcm)
        print(name, len(pcm), "bytes")


if __name__ == "__main__":
    main()
