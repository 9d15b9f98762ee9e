"""Small sound-synthesis kit on the standard library: oscillators, envelopes, filters, mixing, WAV files.

A sound is a list of floats at RATE samples per second, nominally within -1..1. Everything is deterministic:
noise comes from a random.Random that the caller seeds.
"""
import math
import struct
import wave

RATE = 44100
TAU = 2.0 * math.pi
TABLE_SIZE = 4096


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def db(gain_db):
    return 10.0 ** (gain_db / 20.0)


def table(partials):
    """One cycle of a wave made of (harmonic number, amplitude) pairs, scaled to a peak of 1."""
    t = [sum(a * math.sin(TAU * n * i / TABLE_SIZE) for n, a in partials) for i in range(TABLE_SIZE)]
    peak = max(abs(v) for v in t) or 1.0
    return [v / peak for v in t]


def band_limited_saw(top_hz, f0):
    """A sawtooth whose harmonics stop below top_hz for the fundamental f0."""
    count = max(1, int(top_hz / f0))
    return table([(n, 1.0 / n) for n in range(1, count + 1)])


def tone(wave_table, seconds, freq, amp=1.0, attack=0.005, decay=None, release=0.02, phase=0.0):
    """A note on a wave table. freq: Hz, or a function of time in seconds giving Hz. decay: time constant of an
    exponential fall after the attack (None keeps the level); release: linear fade at the end."""
    n = int(round(seconds * RATE))
    out = [0.0] * n
    size = len(wave_table)
    pos = phase * size
    fixed = not callable(freq)
    step = freq * size / RATE if fixed else 0.0
    a_n = max(1, int(attack * RATE))
    r_n = max(1, int(release * RATE))
    fall = math.exp(-1.0 / (decay * RATE)) if decay else 1.0
    level = 1.0
    for i in range(n):
        if not fixed:
            step = freq(i / RATE) * size / RATE
        env = level
        if i < a_n:
            env *= i / a_n
        else:
            level *= fall
        if i >= n - r_n:
            env *= (n - i) / r_n
        out[i] = amp * env * wave_table[int(pos) % size]
        pos += step
    return out


def noise(rng, seconds, amp=1.0):
    return [amp * rng.uniform(-1.0, 1.0) for _ in range(int(round(seconds * RATE)))]


def exp_env(sound, decay, attack=0.001):
    """Multiplies by an attack ramp and an exponential fall (time constant decay, seconds)."""
    fall = math.exp(-1.0 / (decay * RATE))
    a_n = max(1, int(attack * RATE))
    level = 1.0
    for i in range(len(sound)):
        if i < a_n:
            sound[i] *= i / a_n
        else:
            sound[i] *= level
            level *= fall
    return sound


def lowpass(sound, cutoff):
    """One-pole low-pass; cutoff in Hz, or a function of time giving Hz."""
    out = [0.0] * len(sound)
    y = 0.0
    fixed = not callable(cutoff)
    k = 1.0 - math.exp(-TAU * cutoff / RATE) if fixed else 0.0
    for i, x in enumerate(sound):
        if not fixed and i % 32 == 0:
            k = 1.0 - math.exp(-TAU * cutoff(i / RATE) / RATE)
        y += k * (x - y)
        out[i] = y
    return out


def highpass(sound, cutoff):
    low = lowpass(sound, cutoff)
    return [x - l for x, l in zip(sound, low)]


def bandpass(sound, centre, q):
    """Band-pass biquad (constant peak gain); centre in Hz or a function of time, q the quality factor."""
    out = [0.0] * len(sound)
    x1 = x2 = y1 = y2 = 0.0
    b0 = b2 = a1 = a2 = 0.0
    fixed = not callable(centre)
    for i, x in enumerate(sound):
        if i == 0 or (not fixed and i % 32 == 0):
            f = centre if fixed else centre(i / RATE)
            w = TAU * min(f, RATE * 0.45) / RATE
            alpha = math.sin(w) / (2.0 * q)
            norm = 1.0 + alpha
            b0, b2 = alpha / norm, -alpha / norm
            a1, a2 = -2.0 * math.cos(w) / norm, (1.0 - alpha) / norm
        y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, x
        y2, y1 = y1, y
        out[i] = y
    return out


def mix_into(target, sound, at=0.0, gain=1.0):
    """Adds sound into target starting at `at` seconds; what would run past the end is dropped."""
    start = int(round(at * RATE))
    end = min(len(target), start + len(sound))
    for i in range(max(0, start), end):
        target[i] += gain * sound[i - start]
    return target


def fade(sound, fade_in=0.002, fade_out=0.01):
    """Linear ramps at both ends, so the first and the last sample are exactly zero."""
    n = len(sound)
    a = max(1, int(fade_in * RATE))
    b = max(1, int(fade_out * RATE))
    for i in range(min(a, n)):
        sound[i] *= i / a
    for i in range(min(b, n)):
        sound[n - 1 - i] *= i / b
    return sound


def peak(sound):
    return max((abs(v) for v in sound), default=0.0)


def normalize(sound, peak_db):
    p = peak(sound)
    if p > 0:
        g = db(peak_db) / p
        for i in range(len(sound)):
            sound[i] *= g
    return sound


def to_pcm16(channels):
    """Interleaved little-endian 16-bit samples; values are rounded and clipped to the 16-bit range."""
    frames = []
    for samples in zip(*channels):
        for v in samples:
            frames.append(max(-32767, min(32767, int(round(v * 32767.0)))))
    return struct.pack(f"<{len(frames)}h", *frames)


def write_wav(path, channels):
    """channels: one list of floats per channel, all the same length."""
    with wave.open(str(path), "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(to_pcm16(channels))


def read_wav(path):
    """(channels, rate) of a 16-bit WAV file, samples as floats."""
    with wave.open(str(path), "rb") as w:
        count, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        if width != 2:
            raise ValueError(f"{path}: {8 * width}-bit samples, expected 16")
        data = struct.unpack(f"<{frames * count}h", w.readframes(frames))
    return [[v / 32768.0 for v in data[c::count]] for c in range(count)], rate
