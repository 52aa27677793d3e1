#!/usr/bin/env python3
"""Makes a playlist folder of hostile inputs for the player, from nothing but this script.

    make_hostile_corpus.py FOLDER            the bad-file corpus (below); prints one line:
                                             ROWS PITCH... (the rows the player will list, and
                                             the pitches of the good tracks in listing order)
    make_hostile_corpus.py --big FOLDER N    N entries: every tenth a short tone (hard links to
                                             one file), the rest files the player does not list

The corpus: empty, random, truncated and mislabelled audio files, lying and absurd headers,
an MP3 with garbage before and after, two stitched together, a FIFO, a folder and links named
like tracks, and four good tones whose names hold a line feed, bytes that are not UTF-8, an
upper-case extension and 250 bytes. Whatever part of a bad file may still play is silence, so
the good tones are the only pitches a listener hears.
"""
import math
import os
import random
import struct
import subprocess
import sys
import wave

RATE = 44100
PLAYABLE = (b".wav", b".mp3", b".mid")


def pcm(seconds, frequency, channels=2, rate=RATE, level=0.5):
    frames = int(seconds * rate)
    samples = bytearray()
    for n in range(frames):
        value = int(level * 32767 * math.sin(2 * math.pi * frequency * n / rate)) if frequency else 0
        samples += struct.pack("<h", value) * channels
    return bytes(samples)


def wav_bytes(seconds, frequency, channels=2, rate=RATE):
    data = pcm(seconds, frequency, channels, rate)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, channels, rate,
                         rate * channels * 2, channels * 2, 16, b"data", len(data))
    return header + data


def mp3_bytes(seconds, frequency, work):
    source, target = os.path.join(work, b"mp3-source.wav"), os.path.join(work, b"mp3-target.mp3")
    with open(source, "wb") as out:
        out.write(wav_bytes(seconds, frequency))
    subprocess.run(["lame", "--quiet", "-b", "128", source, target], check=True)
    with open(target, "rb") as made:
        data = made.read()
    os.remove(source)
    os.remove(target)
    return data


def corpus(folder):
    rng = random.Random(2026)
    noise = lambda size: bytes(rng.getrandbits(8) for _ in range(size))
    silent_wav = wav_bytes(1.0, 0)
    silent_mp3 = mp3_bytes(1.0, 0, folder)
    other_silent_mp3 = mp3_bytes(0.5, 0, folder)
    lying = bytearray(silent_wav)
    lying[4:8] = struct.pack("<I", 0x7FFFFFF0)
    lying[40:44] = struct.pack("<I", 0x7FFFFFF0)

    good = {
        b"plain tone.wav": 300,
        b"line\nfeed.wav": 700,
        b"not utf-8 \xff\xfe.wav": 1100,
        b"L" * 246 + b".MP3": 1500,
    }
    files = {
        b"empty.mp3": b"",
        b"empty.wav": b"",
        b"empty.mid": b"",
        b"random.mp3": noise(40000),
        b"random.wav": noise(40000),
        b"random.mid": noise(4096),
        b"riff-random.wav": b"RIFF\x10\0\0\0WAVE" + noise(4000),
        b"id3-random.mp3": b"ID3\3\0\0\0\0\1\0" + noise(40000),
        b"midi header only.mid": b"MThd\0\0\0\6\0\1\xff\xff\0\x60",
        b"midi track cut.mid": b"MThd\0\0\0\6\0\0\0\1\0\x60MTrk\x7f\xff\xff\xff\0\x90\x3c",
        b"header-cut.wav": silent_wav[:30],
        b"huge header.wav": b"RIFF\xff\xff\xff\x7fWAVEfmt ",
        b"one-frame-cut.mp3": silent_mp3[:300],
        b"data-cut.wav": silent_wav[:44 + RATE * 4 // 5],
        b"lying-header.wav": bytes(lying),
        b"half-cut.mp3": silent_mp3[:len(silent_mp3) // 2],
        b"garbage-after.mp3": silent_mp3 + noise(5000),
        b"garbage-before.mp3": noise(3000) + silent_mp3,
        b"two-files-stitched.mp3": silent_mp3 + other_silent_mp3,
        b"rate-100.wav": wav_bytes(0.5, 0, 1, 100),
        b"six-channels.wav": wav_bytes(0.5, 0, 6),
        b"rate-8000.wav": wav_bytes(0.5, 0, 1, 8000),
        b"mp3 inside.wav": silent_mp3,
        b"wav inside.mp3": silent_wav,
        b"wav inside.mid": silent_wav,
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for name, pitch in good.items():
        data = mp3_bytes(1.5, pitch, folder) if name.endswith(b".MP3") else wav_bytes(1.5, pitch)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    os.mkfifo(os.path.join(folder, b"pipe.wav"))
    os.mkdir(os.path.join(folder, b"a folder.mp3"))
    os.symlink(b"a folder.mp3", os.path.join(folder, b"link to folder.wav"))
    os.symlink(b"nowhere.wav", os.path.join(folder, b"dangling link.mid"))
    with open(os.path.join(folder, b"notes.txt"), "wb") as out:
        out.write(b"not a track\n")

    rows = [name for name in os.listdir(folder) if name[-4:].lower() in PLAYABLE]
    pitches = [str(good[name]) for name in rows if name in good]
    print(len(rows), *pitches)


def big(folder, entries):
    tone = os.path.join(folder, b"tone-00000.wav")
    with open(tone, "wb") as out:
        out.write(wav_bytes(1.0, 440))
    for n in range(1, entries):
        if n % 10 == 0:
            os.link(tone, os.path.join(folder, b"tone-%05d.wav" % n))
        else:
            open(os.path.join(folder, b"other-%05d.txt" % n), "wb").close()


if __name__ == "__main__":
    if len(sys.argv) == 2:
        corpus(os.fsencode(sys.argv[1]))
    elif len(sys.argv) == 4 and sys.argv[1] == "--big":
        big(os.fsencode(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(__doc__)
