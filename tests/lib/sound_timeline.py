#!/usr/bin/env python3
"""What a recording of a sound server's monitor holds, on the wall clock.

  sound_timeline.py segments RECORDING...   one line per stretch: "tone HZ START END",
                                            "silence START END" or "unrecorded START END"
  sound_timeline.py describe RECORDING...   the same on one line, for a person to read
  sound_timeline.py dropouts RECORDING...   "START LENGTH_MS HZ" for each gap of 2 ms or more
                                            inside a steady tone; nothing when there is none
  sound_timeline.py clock FILE              while FILE is being recorded: the wall-clock time of
                                            its first byte, as FILE.start holds it

A RECORDING is raw s16le stereo at 44100 Hz, named FILE or FILE@T: T is the wall-clock time of
its first byte, read from FILE.start when not given. Several recordings (one per life of a
restarted server) are glued on that clock; the time between them is "unrecorded". Times are
printed in seconds from --zero T (default: the first recording's start). With --snap P,Q,... a
pitch within 3 % of one of those is printed as that one.

Tones are told apart by pitch: a stretch of 10 ms windows whose pitch stays within 3 % of where
it began. A dropout is a run of at least 2 ms where both channels stay near zero while a tone
sounds before and after it; a sine only passes zero for a sample or two, so a run that long is
a real hole in the sound.
"""
import array
import os
import sys
import time

RATE = 44100
WINDOW = RATE // 100
SILENT_PEAK = 0.02 * 32768
NEAR_ZERO = 0.01 * 32768
DROPOUT_FRAMES = int(0.002 * RATE)
PITCH_TOLERANCE = 0.03
SHORTEST_TONE = 0.05
SHORTEST_SILENCE = 0.02


def read_samples(path):
    samples = array.array('h')
    with open(path, 'rb') as stream:
        data = stream.read()
    samples.frombytes(data[:len(data) - len(data) % 4])
    if sys.byteorder == 'big':
        samples.byteswap()
    return samples


def window_pitch(mono):
    """Frequency from the first to the last upward zero crossing, placed between samples; 0 when
    the window is silent or holds fewer than two crossings."""
    if max(mono) < SILENT_PEAK and -min(mono) < SILENT_PEAK:
        return 0.0
    crossings = [i + (-a / (b - a)) for i, (a, b) in enumerate(zip(mono, mono[1:])) if a < 0 <= b]
    if len(crossings) < 2:
        return -1.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def stretches(samples):
    """[kind, pitch, first window, end window] with kind 'tone' or 'silence', in window units.
    The left channel tells: the tones here are the same on both."""
    mono = samples[0::2]
    runs = []
    for index in range(len(mono) // WINDOW):
        pitch = window_pitch(mono[index * WINDOW:(index + 1) * WINDOW])
        kind = 'silence' if pitch == 0 else 'tone'
        last = runs[-1] if runs else None
        if last and last[0] == kind and (kind == 'silence' or
                                         (pitch > 0 and abs(pitch - last[1]) <= PITCH_TOLERANCE * last[1])):
            last[3] = index + 1
            last[4].append(pitch)
        else:
            runs.append([kind, pitch, index, index + 1, [pitch]])
    kept = []
    for kind, _, first, end, pitches in runs:
        seconds = (end - first) * WINDOW / RATE
        if kind == 'tone' and seconds < SHORTEST_TONE or kind == 'silence' and seconds < SHORTEST_SILENCE:
            continue  # a window across a change of tone or the edge of a gap
        pitch = sorted(pitches)[len(pitches) // 2]
        if kept and kept[-1][0] == kind and (kind == 'silence' or abs(pitch - kept[-1][1]) <= PITCH_TOLERANCE * pitch):
            kept[-1][3] = end
        else:
            kept.append([kind, pitch, first, end])
    return kept


def quiet_runs(samples):
    """(first frame, frames) of each run of 2 ms or more where both channels stay near zero.
    Blocks of 32 frames are checked first: such a run holds at least two whole quiet blocks."""
    left, right = samples[0::2], samples[1::2]
    frames, block = len(left), 32

    def quiet(frame):
        return -NEAR_ZERO < left[frame] < NEAR_ZERO and -NEAR_ZERO < right[frame] < NEAR_ZERO

    runs, searched_to = [], 0
    for first in range(0, frames - block + 1, block):
        if first < searched_to:
            continue
        part_left, part_right = left[first:first + block], right[first:first + block]
        if max(part_left) >= NEAR_ZERO or -min(part_left) >= NEAR_ZERO or \
                max(part_right) >= NEAR_ZERO or -min(part_right) >= NEAR_ZERO:
            continue
        start, end = first, first + block
        while start > 0 and quiet(start - 1):
            start -= 1
        while end < frames and quiet(end):
            end += 1
        searched_to = end
        if end - start >= DROPOUT_FRAMES:
            runs.append((start, end - start))
    return runs


def pitch_at(samples, first, end):
    first, end = max(first, 0), min(end, len(samples) // 2)
    if end - first < WINDOW // 2:
        return 0.0
    return window_pitch([(a + b) / 2 for a, b in zip(samples[2 * first:2 * end:2], samples[2 * first + 1:2 * end:2])])


class Recording:
    def __init__(self, argument):
        path, _, start = argument.partition('@')
        if not start:
            with open(path + '.start') as stream:
                start = stream.read().strip()
        self.path, self.start = path, float(start)
        self.samples = read_samples(path)
        self.length = len(self.samples) / 2 / RATE

    def segments(self):
        """[kind, pitch, start, end] in wall-clock seconds."""
        seconds = WINDOW / RATE
        return [[kind, pitch, self.start + first * seconds, self.start + end * seconds]
                for kind, pitch, first, end in stretches(self.samples)]

    def dropouts(self):
        """(wall-clock start, milliseconds, pitch) of each quiet run with the same tone sounding
        in the 10 ms before and after it."""
        found = []
        for first, frames in quiet_runs(self.samples):
            before = pitch_at(self.samples, first - WINDOW, first)
            after = pitch_at(self.samples, first + frames, first + frames + WINDOW)
            if before > 0 and after > 0 and abs(before - after) <= PITCH_TOLERANCE * before:
                found.append((self.start + first / RATE, frames * 1000.0 / RATE, before))
        return found


def timeline(recordings):
    lines = []
    for index, recording in enumerate(recordings):
        if index:
            previous = recordings[index - 1]
            lines.append(['unrecorded', 0, previous.start + previous.length, recording.start])
        segments = recording.segments()
        # what is neither tone nor silence long enough to count (edges) goes to its neighbours
        for segment, following in zip(segments, segments[1:]):
            segment[3] = following[2] = (segment[3] + following[2]) / 2
        lines.extend(segments)
    return lines


def clock(path, watch_seconds=0.5):
    """A recording's data never runs ahead of the wall clock, so each look at its size bounds
    when its first byte was played: start <= now - size / rate. The smallest bound over half a
    second of looks, each right after a block arrived, is within a few milliseconds."""
    frame_bytes, best, until = 4, None, time.time() + watch_seconds
    while time.time() < until or best is None:
        size = os.path.getsize(path)
        now = time.time()
        if size:
            bound = now - size / frame_bytes / RATE
            best = bound if best is None else min(best, bound)
        time.sleep(0.001)
    return best


def main(argv):
    if len(argv) == 3 and argv[1] == 'clock':
        print(f'{clock(argv[2]):.3f}')
        return 0
    if len(argv) < 3 or argv[1] not in ('segments', 'describe', 'dropouts'):
        print(__doc__, file=sys.stderr)
        return 2
    arguments = argv[2:]
    zero, snap = None, []
    for option in ('--zero', '--snap'):
        if option in arguments:
            at = arguments.index(option)
            if option == '--zero':
                zero = float(arguments[at + 1])
            else:
                snap = [float(p) for p in arguments[at + 1].split(',')]
            del arguments[at:at + 2]

    def named(pitch):
        near = [p for p in snap if abs(pitch - p) <= PITCH_TOLERANCE * p]
        return f'{near[0] if near else pitch:.0f}'
    recordings = [Recording(argument) for argument in arguments]
    if zero is None:
        zero = recordings[0].start
    if argv[1] == 'dropouts':
        for recording in recordings:
            for start, milliseconds, pitch in recording.dropouts():
                print(f'{start - zero:.3f} {milliseconds:.1f} {named(pitch)}')
        return 0
    lines = timeline(recordings)
    if argv[1] == 'segments':
        for kind, pitch, start, end in lines:
            what = f'tone {named(pitch)}' if kind == 'tone' else kind
            print(f'{what} {start - zero:.3f} {end - zero:.3f}')
    else:
        print('; '.join((f'{named(pitch)} Hz' if kind == 'tone' else kind) + f' {start - zero:.2f}-{end - zero:.2f}'
                        for kind, pitch, start, end in lines) or 'nothing recorded')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
