#!/usr/bin/env python3
"""Makes default.mp3, the song every new project starts with: a calm
22-second piece in C major (plucked arpeggios over a soft pad and bass,
with a short melody in the second half), synthesised here from sine waves
and encoded with ffmpeg. Deterministic: the same file every run.

Usage: resources/sounds/make-default-song.py   (needs python3 and ffmpeg)
"""

import array
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BPM = 96
BEAT = 60.0 / BPM
BAR = 4 * BEAT
BARS = 8
TAIL = 2.5
LENGTH = BARS * BAR + TAIL

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def freq(name, octave):
    semitone = NOTE[name] + 12 * (octave + 1)  # MIDI number
    return 440.0 * 2 ** ((semitone - 69) / 12.0)


# I - V - vi - IV, twice.
CHORDS = [("C", "E", "G"), ("G", "B", "D"), ("A", "C", "E"), ("F", "A", "C")] * 2
# Melody of the second half: (bar, beat, note, octave, beats long).
MELODY = [
    (4, 0, "E", 5, 1.5), (4, 1.5, "D", 5, 0.5), (4, 2, "C", 5, 2),
    (5, 0, "D", 5, 1.5), (5, 1.5, "B", 4, 0.5), (5, 2, "G", 4, 2),
    (6, 0, "C", 5, 1.5), (6, 1.5, "E", 5, 0.5), (6, 2, "A", 5, 2),
    (7, 0, "G", 5, 1), (7, 1, "F", 5, 1), (7, 2, "E", 5, 2),
    (8, 0, "C", 5, 2.5),
]

left = array.array("d", [0.0]) * int(LENGTH * RATE)
right = array.array("d", [0.0]) * int(LENGTH * RATE)


def add(start, seconds, f, gain, pan, voice):
    """Adds one note; pan 0 left .. 1 right."""
    first = int(start * RATE)
    count = min(int(seconds * RATE), len(left) - first)
    gl = gain * math.cos(pan * math.pi / 2)
    gr = gain * math.sin(pan * math.pi / 2)
    w = 2 * math.pi * f / RATE
    for i in range(count):
        t = i / RATE
        s = voice(w * i, t, seconds)
        left[first + i] += gl * s
        right[first + i] += gr * s


def pluck(phase, t, seconds):
    env = math.exp(-t * 3.2) * min(1.0, t * 200)
    return env * (math.sin(phase) + 0.35 * math.sin(2 * phase) + 0.12 * math.sin(3 * phase))


def pad(phase, t, seconds):
    attack = min(1.0, t / 0.6)
    release = min(1.0, max(0.0, (seconds - t) / 0.6))
    return attack * release * (math.sin(phase) + 0.2 * math.sin(2 * phase + 0.5))


def bass(phase, t, seconds):
    env = math.exp(-t * 1.1) * min(1.0, t * 100)
    return env * (math.sin(phase) + 0.25 * math.sin(2 * phase))


def bell(phase, t, seconds):
    env = math.exp(-t * 2.0) * min(1.0, t * 300)
    return env * (math.sin(phase) + 0.2 * math.sin(3.01 * phase) + 0.08 * math.sin(5.02 * phase))


for bar, (root, third, fifth) in enumerate(CHORDS):
    start = bar * BAR
    length = BAR + (TAIL if bar == BARS - 1 else 0)
    for name in (root, third, fifth):
        add(start, length, freq(name, 3), 0.05, 0.5, pad)
    add(start, min(length, 2 * BAR), freq(root, 2), 0.22, 0.5, bass)
    pattern = [(root, 4), (fifth, 4), (third, 5), (fifth, 4), (root, 5), (fifth, 4), (third, 5), (fifth, 4)]
    for step, (name, octave) in enumerate(pattern):
        add(start + step * BEAT / 2, 1.6, freq(name, octave), 0.09, 0.3 if step % 2 == 0 else 0.7, pluck)

for bar, beat, name, octave, beats in MELODY:
    add(bar * BAR + beat * BEAT, beats * BEAT + 1.2, freq(name, octave), 0.16, 0.5, bell)

# Gentle fades, then normalise to -3 dBFS.
fade_in, fade_out = int(0.3 * RATE), int(2.0 * RATE)
n = len(left)
for i in range(n):
    g = min(1.0, i / fade_in, (n - 1 - i) / fade_out)
    left[i] *= g
    right[i] *= g
peak = max(max(abs(x) for x in left), max(abs(x) for x in right))
scale = 0.707 * 32767 / peak

pcm = array.array("h", [0]) * (2 * n)
for i in range(n):
    pcm[2 * i] = int(round(left[i] * scale))
    pcm[2 * i + 1] = int(round(right[i] * scale))
if sys.byteorder != "little":
    pcm.byteswap()

here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as tmp:
    wav = os.path.join(tmp, "default.wav")
    with wave.open(wav, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav,
         "-c:a", "libmp3lame", "-b:a", "128k", "-ar", str(RATE),
         "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
         "-metadata", "title=Morning Light", "-metadata", "artist=Tessaly Vizarevodori",
         os.path.join(here, "default.mp3")],
        check=True)
