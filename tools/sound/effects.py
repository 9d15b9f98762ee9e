"""The game's sound effects, each a function returning mono samples (floats) before levelling."""
import math
import random

from synth import (RATE, TAU, band_limited_saw, bandpass, exp_env, highpass, lowpass, midi_hz, mix_into, noise,
                   silence, table, tone)

SINE = table([(1, 1.0)])
SOFT = table([(1, 1.0), (2, 0.25), (3, 0.08)])
BELL = table([(1, 1.0), (2, 0.35), (3, 0.12), (4, 0.06)])
TRIANGLE = table([(n, (-1) ** ((n - 1) // 2) / (n * n)) for n in range(1, 16, 2)])


def modes(seconds, partials, amp=1.0):
    """Struck object: decaying sines, (Hz, amplitude, decay seconds) each."""
    out = silence(seconds)
    for hz, a, decay in partials:
        mix_into(out, tone(SINE, seconds, hz, amp * a, attack=0.0005, decay=decay, release=0.005))
    return out


def button():
    """A soft click: a short wooden tock with a touch of air."""
    rng = random.Random(11)
    out = modes(0.12, [(1050, 1.0, 0.009), (2350, 0.35, 0.004), (620, 0.3, 0.012)])
    tick = exp_env(highpass(noise(rng, 0.01), 2500), 0.0015)
    return mix_into(out, tick, gain=0.25)


def alert():
    """A low double buzz: two short nasal tones, the second a little lower."""
    out = silence(0.42)
    for at, hz in ((0.0, 165.0), (0.2, 155.0)):
        buzz = tone(band_limited_saw(3000, hz), 0.16, hz, attack=0.006, release=0.03)
        # a 28 Hz flutter makes it buzz rather than hum
        buzz = [v * (0.75 + 0.25 * math.sin(TAU * 28 * i / RATE)) for i, v in enumerate(buzz)]
        mix_into(out, lowpass(buzz, 1800), at)
    return out


def launch():
    """A rising whoosh: noise swept up through a band-pass, over a rising jet tone."""
    rng = random.Random(23)
    seconds = 1.1
    sweep = lambda t: 250.0 * (3600.0 / 250.0) ** min(1.0, t / 0.95)  # noqa: E731
    air = bandpass(noise(rng, seconds), sweep, 1.6)
    jet = tone(band_limited_saw(2500, 110), seconds, lambda t: 110.0 * 2 ** (2.0 * min(1.0, t / 1.0)),
               amp=0.12, attack=0.2, release=0.3)
    out = mix_into(air, lowpass(jet, 2200))
    # swell to a peak at 0.65 s, then fall away as the plane has passed
    for i in range(len(out)):
        t = i / RATE
        out[i] *= (t / 0.65) ** 1.5 if t < 0.65 else math.exp(-(t - 0.65) / 0.16)
    return out


def move():
    """A light hop: a short rising blip on a soft tick."""
    out = tone(SOFT, 0.14, lambda t: 700.0 + 500.0 * min(1.0, t / 0.03), attack=0.002, decay=0.03,
               release=0.02)
    return mix_into(out, modes(0.05, [(1900, 0.3, 0.004)]))


def jump():
    """A springy boing: a pitch that springs up and wobbles as it settles."""
    def pitch(t):
        return 240.0 * (1.0 + 0.8 * (1.0 - math.exp(-t / 0.05))) * (1.0 + 0.12 * math.sin(TAU * 11 * t)
                                                                      * math.exp(-t / 0.3))
    return tone(table([(1, 1.0), (2, 0.3), (3, 0.15)]), 0.6, pitch, attack=0.003, decay=0.2, release=0.06)


def arrive():
    """A happy arpeggio: C, E, G, high C on bell-like notes."""
    out = silence(0.95)
    for k, note in enumerate((72, 76, 79, 84)):
        last = k == 3
        mix_into(out, tone(BELL, 0.6 if last else 0.4, midi_hz(note), amp=1.0 if last else 0.8,
                           attack=0.003, decay=0.28 if last else 0.15, release=0.08), 0.09 * k)
    return out


def crash():
    """A thud, then a tone falling away."""
    rng = random.Random(37)
    out = silence(0.9)
    thud = tone(SINE, 0.3, lambda t: 45.0 + 50.0 * math.exp(-t / 0.05), attack=0.001, decay=0.09,
                release=0.05)
    mix_into(out, thud)
    mix_into(out, exp_env(lowpass(noise(rng, 0.12), 900), 0.03), gain=0.6)
    fall = tone(TRIANGLE, 0.7, lambda t: 700.0 * (150.0 / 700.0) ** (t / 0.7), amp=0.45, attack=0.01,
                decay=0.4, release=0.1)
    return mix_into(out, fall, 0.12)


def dice():
    """Rattling clicks: a few dice knocking about, thinning out as they settle."""
    rng = random.Random(41)
    out = silence(0.78)
    t = 0.0
    while t < 0.7:
        knock = modes(0.04, [(rng.uniform(1600, 4200), 1.0, rng.uniform(0.004, 0.009)),
                             (rng.uniform(500, 900), 0.4, 0.006)], amp=rng.uniform(0.4, 1.0))
        grit = exp_env(bandpass(noise(rng, 0.01), rng.uniform(2500, 6000), 1.2), 0.002)
        mix_into(out, knock, t)
        mix_into(out, grit, t, 0.7)
        t += rng.uniform(0.025, 0.05) + 0.07 * (t / 0.7) ** 2
    return out


def six():
    """A bright chime: two bell strikes a fifth apart."""
    out = silence(1.1)
    for at, hz, amp in ((0.0, midi_hz(88), 1.0), (0.07, midi_hz(95), 0.55)):
        for ratio, a, decay in ((1.0, 1.0, 0.45), (2.0, 0.35, 0.25), (2.76, 0.2, 0.18), (5.4, 0.08, 0.08)):
            mix_into(out, tone(SINE, 1.1 - at, hz * ratio, amp * a, attack=0.002, decay=decay, release=0.1), at)
    return out


def next_player():
    """A gentle two-note call, G then C, rising."""
    out = silence(0.5)
    mix_into(out, tone(SOFT, 0.25, midi_hz(79), attack=0.01, decay=0.12, release=0.05))
    mix_into(out, tone(SOFT, 0.35, midi_hz(84), attack=0.01, decay=0.16, release=0.08), 0.15)
    return out


def yee():
    """A cheerful flourish: a quick run up to a shimmering major chord, with sparkles on top."""
    rng = random.Random(53)
    out = silence(1.0)
    for k, note in enumerate((72, 76, 79, 84)):
        mix_into(out, tone(BELL, 0.25, midi_hz(note), 0.6, attack=0.002, decay=0.08, release=0.05), 0.04 * k)
    for note in (84, 88, 91):
        hz = midi_hz(note)
        shimmer = tone(SOFT, 0.8, lambda t, hz=hz: hz * (1.0 + 0.008 * math.sin(TAU * 7 * t)), 0.35,
                       attack=0.03, decay=0.3, release=0.15)
        mix_into(out, shimmer, 0.16)
    for _ in range(7):
        mix_into(out, tone(SINE, 0.12, rng.uniform(3000, 5000), 0.12, attack=0.001, decay=0.03,
                           release=0.03), rng.uniform(0.18, 0.7))
    return out


def pile():
    """A stacking clack: one piece set down on another, with a small rebound."""
    rng = random.Random(61)
    out = silence(0.3)
    for at, amp, shift in ((0.0, 1.0, 1.0), (0.07, 0.55, 1.06)):
        clack = modes(0.12, [(1800 * shift, 1.0, 0.02), (3150 * shift, 0.5, 0.012), (640 * shift, 0.45, 0.025)],
                      amp)
        mix_into(out, clack, at)
        mix_into(out, exp_env(highpass(noise(rng, 0.008), 2000), 0.0015), at, 0.4 * amp)
    return out


def bomb():
    """A short explosion: a noise burst darkening as it dies, over a low boom, with a little crackle."""
    rng = random.Random(71)
    seconds = 1.3
    blast = lowpass(lowpass(noise(rng, seconds), lambda t: 300.0 + 3700.0 * math.exp(-t / 0.18)), 2500)
    out = exp_env(blast, 0.3, attack=0.003)
    boom = tone(SINE, 0.9, lambda t: 35.0 + 30.0 * math.exp(-t / 0.12), 0.9, attack=0.002, decay=0.25,
                release=0.2)
    mix_into(out, boom)
    for _ in range(18):
        at = rng.uniform(0.02, 0.55)
        pop = exp_env(highpass(noise(rng, 0.006), 1500), 0.001)
        mix_into(out, pop, at, rng.uniform(0.1, 0.35) * math.exp(-at / 0.3))
    return out


# file name -> (maker, peak level in dBFS before encoding)
# MP3 encoding overshoots by a fraction of a dB, so those sit lower; the frequent, small sounds sit lower still.
EFFECTS = {
    "effect_button.wav": (button, -6.0),
    "effect_alert.mp3": (alert, -4.0),
    "effect_launch.mp3": (launch, -4.0),
    "effect_move.mp3": (move, -7.0),
    "effect_jump.mp3": (jump, -4.0),
    "effect_arrive.wav": (arrive, -3.0),
    "effect_crash.mp3": (crash, -4.0),
    "effect_dice.mp3": (dice, -4.0),
    "effect_six.mp3": (six, -4.0),
    "effect_next_player.wav": (next_player, -5.0),
    "effect_yee.wav": (yee, -3.0),
    "effect_pile.wav": (pile, -3.0),
    "effect_bomb.mp3": (bomb, -3.5),
}
