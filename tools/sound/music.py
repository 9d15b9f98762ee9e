"""The background loop: 16 bars of a bright tune in C major at 120 beats a minute (32 s), in stereo.

Every part is mixed round the loop (a note that rings past the end comes back in at the start), so the last
sample leads straight into the first; short fades on both ends make the join silent even for a player that
leaves a gap between repeats.
"""
import math
import random

from synth import RATE, TAU, bandpass, exp_env, fade, highpass, lowpass, midi_hz, noise, table, tone

BEAT = 0.5  # seconds at 120 beats a minute
BAR = 4 * BEAT

# bass root, then the chord's three notes in the middle register (MIDI numbers), voiced to move little
CHORDS = {
    "C": (48, (60, 64, 67)),
    "Am": (45, (57, 60, 64)),
    "F": (41, (57, 60, 65)),
    "G": (43, (55, 59, 62)),
    "Dm": (38, (57, 62, 65)),
    "Em": (40, (55, 59, 64)),
}
PROGRESSION = ["C", "Am", "F", "G", "C", "Am", "Dm", "G",
               "F", "G", "Em", "Am", "F", "G", "C", "G"]

# one list per bar: (beat, length in beats, MIDI note)
MELODY = [
    [(0, 1, 76), (1, .5, 79), (1.5, .5, 76), (2, 1, 72), (3, 1, 67)],
    [(0, .5, 69), (.5, .5, 72), (1, 1, 76), (2, .5, 74), (2.5, .5, 72), (3, 1, 76)],
    [(0, 1, 77), (1, .5, 76), (1.5, .5, 74), (2, 1, 72), (3, 1, 69)],
    [(0, .5, 71), (.5, .5, 72), (1, 1, 74), (2, 1.5, 79)],
    [(0, 1, 76), (1, .5, 79), (1.5, .5, 76), (2, .5, 79), (2.5, .5, 81), (3, 1, 79)],
    [(0, 1, 76), (1, 1, 72), (2, .5, 69), (2.5, .5, 72), (3, 1, 76)],
    [(0, 1, 77), (1, .5, 81), (1.5, .5, 77), (2, 1, 74), (3, .5, 77), (3.5, .5, 76)],
    [(0, 1, 74), (1, .5, 71), (1.5, .5, 74), (2, 1.5, 67)],
    [(0, 1, 81), (1, .5, 79), (1.5, .5, 77), (2, 1, 72), (3, 1, 77)],
    [(0, 1, 79), (1, .5, 77), (1.5, .5, 76), (2, 1, 74), (3, 1, 71)],
    [(0, .5, 76), (.5, .5, 79), (1, 1, 76), (2, 1, 71), (3, 1, 76)],
    [(0, 1, 72), (1, .5, 76), (1.5, .5, 81), (2, 1, 79), (3, 1, 76)],
    [(0, 1, 77), (1, 1, 81), (2, .5, 79), (2.5, .5, 77), (3, 1, 76)],
    [(0, 1, 74), (1, 1, 79), (2, .5, 77), (2.5, .5, 76), (3, 1, 74)],
    [(0, .5, 72), (.5, .5, 76), (1, 1, 79), (2, .5, 76), (2.5, .5, 79), (3, 1, 84)],
    [(0, 1, 83), (1, .5, 79), (1.5, .5, 74), (2, 1.5, 71)],
]
# bass figure of every bar: (beat, length in beats, interval above the root)
BASS = [(0, .8, 0), (1.5, .4, 0), (2, .8, 7), (3, .4, 0), (3.5, .4, 12)]

FLUTE = table([(1, 1.0), (2, 0.35), (3, 0.12), (4, 0.05)])
PLUCK = table([(1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15), (5, 0.08)])
PAD = table([(1, 1.0), (2, 0.15), (3, 0.05)])
ROUND_BASS = table([(1, 1.0), (2, 0.45), (3, 0.15)])
BELL = table([(1, 1.0), (2, 0.3), (4, 0.12)])

LENGTH = len(PROGRESSION) * BAR


class Loop:
    """Two channels of a fixed length; sounds that run past the end wrap round to the start."""

    def __init__(self, seconds):
        self.n = int(round(seconds * RATE))
        self.left = [0.0] * self.n
        self.right = [0.0] * self.n

    def add(self, sound, at, gain=1.0, pan=0.0):
        """pan -1 (left) .. 1 (right), at equal power."""
        angle = (pan + 1.0) * math.pi / 4.0
        gl, gr = gain * math.cos(angle), gain * math.sin(angle)
        start = int(round(at * RATE))
        left, right, n = self.left, self.right, self.n
        for i, v in enumerate(sound):
            j = (start + i) % n
            left[j] += gl * v
            right[j] += gr * v


def flute_note(note, seconds):
    hz = midi_hz(note)

    def pitch(t):
        # vibrato eases in after the note has spoken
        depth = 0.0025 * min(1.0, max(0.0, (t - 0.15) / 0.2))
        return hz * (1.0 + depth * math.sin(TAU * 5.0 * t))
    return tone(FLUTE, seconds, pitch, attack=0.02, decay=1.5, release=0.06)


def melody(loop):
    echo = []
    for bar, notes in enumerate(MELODY):
        for beat, length, note in notes:
            at = bar * BAR + beat * BEAT
            sound = lowpass(flute_note(note, length * BEAT * 0.92), 5000)
            loop.add(sound, at, 0.30, 0.15)
            echo.append((sound, at))
            # a quiet glockenspiel an octave up gives the tune its sparkle
            glock = tone(BELL, 0.5, midi_hz(note + 12), attack=0.002, decay=0.12, release=0.05)
            loop.add(glock, at, 0.05, -0.2)
    # one soft echo a dotted eighth later, on the other side, for a little room
    for sound, at in echo:
        loop.add(sound, at + 0.75 * BEAT, 0.08, -0.5)
        loop.add(sound, at + 1.5 * BEAT, 0.03, 0.5)


def chords(loop):
    for bar, name in enumerate(PROGRESSION):
        _, notes = CHORDS[name]
        for k in range(4):
            at = bar * BAR + (k + 0.5) * BEAT  # the off-beats
            for note in notes:
                chuck = tone(PLUCK, 0.22, midi_hz(note), attack=0.003, decay=0.08, release=0.04)
                loop.add(lowpass(chuck, 3000), at, 0.10, -0.35)
        for note in notes:
            pad = tone(PAD, BAR, midi_hz(note), attack=0.15, release=0.15)
            loop.add(pad, bar * BAR, 0.035, 0.1)


def bass(loop):
    for bar, name in enumerate(PROGRESSION):
        root, _ = CHORDS[name]
        for beat, length, interval in BASS:
            sound = tone(ROUND_BASS, length * BEAT, midi_hz(root + interval), attack=0.008, decay=0.5,
                         release=0.04)
            loop.add(lowpass(sound, 1200), bar * BAR + beat * BEAT, 0.30)


def drums(loop):
    rng = random.Random(97)
    kick = tone(table([(1, 1.0)]), 0.25, lambda t: 48.0 + 80.0 * math.exp(-t / 0.03), attack=0.001, decay=0.12,
                release=0.04)
    clap = exp_env(bandpass(noise(rng, 0.15), 1800, 0.8), 0.045, attack=0.002)
    hats = [exp_env(highpass(noise(rng, 0.05), 7000), 0.012) for _ in range(4)]
    for bar in range(len(PROGRESSION)):
        start = bar * BAR
        for beat in (0, 2):
            loop.add(kick, start + beat * BEAT, 0.35)
        for beat in (1, 3):
            loop.add(clap, start + beat * BEAT, 0.10, -0.1)
        for k in range(8):
            off_beat = k % 2 == 1
            loop.add(hats[(bar + k) % 4], start + k * 0.5 * BEAT, 0.09 if off_beat else 0.05, 0.3)


def render():
    """(left, right) samples of the whole loop, before levelling."""
    loop = Loop(LENGTH)
    bass(loop)
    chords(loop)
    melody(loop)
    drums(loop)
    for channel in (loop.left, loop.right):
        fade(channel, 0.003, 0.01)
    return loop.left, loop.right
