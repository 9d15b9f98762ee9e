#!/usr/bin/python3
"""Writes resources/sounds/: the background loop ludo.mp3 and the effects, synthesized here.

Each sound is rendered at 44.1 kHz and levelled to its peak; the .wav names are resampled by sox to 16-bit 22.05
kHz (half the bytes of the page's first visit, the effects' tops well under its 11 kHz), the .mp3 names encoded
with lame at a constant bit rate (lame gives the same bytes for the same input). Every written file is then
decoded again and checked for its length, its peak (below -1 dBFS) and silent ends; a failed check exits 1.
Run with --report to print a table of the measurements.
"""
import math
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import effects  # noqa: E402
import music  # noqa: E402
from synth import RATE, fade, normalize, read_wav, write_wav  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
OUT_DIR = ROOT / "resources" / "sounds"
MUSIC = "ludo.mp3"
MUSIC_PEAK_DB = -8.0  # a background: the effects stand well above it
MAX_PEAK_DB = -1.0
EFFECT_SECONDS = (0.1, 1.5)
MUSIC_MIN_SECONDS = 30.0
LAME = ["lame", "--quiet", "--noreplaygain", "--cbr", "-q", "2", "--resample", "44.1"]
EFFECT_MP3 = ["-b", "96", "-m", "m"]
MUSIC_MP3 = ["-b", "64", "-m", "j"]  # a background under the effects, heard on a phone's speaker
WAV_RATE = 22050
# No dither: the same samples give the same bytes.
SOX = ["sox", "-D"]


def encode(wav, mp3, flags):
    subprocess.run(LAME + flags + [str(wav), str(mp3)], check=True)


def decode(path, scratch):
    """Samples as the game will hear them: a WAV is read as it is, an MP3 is decoded with lame first."""
    if path.suffix == ".wav":
        return read_wav(path)
    out = Path(scratch) / (path.stem + ".decoded.wav")
    subprocess.run(["lame", "--quiet", "--decode", str(path), str(out)], check=True)
    return read_wav(out)


def db(value):
    return 20.0 * math.log10(value) if value > 0 else float("-inf")


def measure(path, scratch):
    channels, rate = decode(path, scratch)
    samples = [v for c in channels for v in c]
    n = len(channels[0])
    peak = max(abs(v) for v in samples)
    rms = (sum(v * v for v in samples) / len(samples)) ** 0.5
    edge = max(abs(c[i]) for c in channels for i in (0, n - 1))
    return {"seconds": n / rate, "rate": rate, "channels": len(channels), "peak_db": db(peak), "rms_db": db(rms),
            "edge": edge, "kbps": path.stat().st_size * 8 / 1000 / (n / rate)}


def check(name, m, seconds_range, rate):
    errors = []
    low, high = seconds_range
    if not low <= m["seconds"] <= high:
        errors.append(f"{name}: {m['seconds']:.3f} s, wanted {low} to {high} s")
    if m["peak_db"] >= MAX_PEAK_DB:
        errors.append(f"{name}: peak {m['peak_db']:.2f} dBFS, wanted below {MAX_PEAK_DB}")
    if m["rate"] != rate:
        errors.append(f"{name}: {m['rate']} Hz")
    # an end that is not near silence clicks when the sound starts or stops (MP3 leaves a little ripple)
    if m["edge"] > 0.01:
        errors.append(f"{name}: first or last sample at {m['edge']:.4f}, wanted silence")
    return errors


def write(name, channels, scratch, flags):
    target = OUT_DIR / name
    wav = Path(scratch) / (target.stem + ".wav")
    write_wav(wav, channels)
    if target.suffix == ".wav":
        subprocess.run(SOX + [str(wav), "-r", str(WAV_RATE), str(target)], check=True)
    else:
        encode(wav, target, flags)
    return target


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    errors, rows = [], []
    with tempfile.TemporaryDirectory() as scratch:
        for name, (make, peak_db) in effects.EFFECTS.items():
            sound = normalize(fade(make(), 0.002, 0.015), peak_db)
            path = write(name, [sound], scratch, EFFECT_MP3)
            m = measure(path, scratch)
            if m["channels"] != 1:
                errors.append(f"{name}: {m['channels']} channels, effects are mono")
            errors += check(name, m, EFFECT_SECONDS, WAV_RATE if name.endswith(".wav") else RATE)
            rows.append((name, m))

        left, right = music.render()
        gain = 10 ** (MUSIC_PEAK_DB / 20) / max(max(map(abs, left)), max(map(abs, right)))
        path = write(MUSIC, [[v * gain for v in left], [v * gain for v in right]], scratch, MUSIC_MP3)
        m = measure(path, scratch)
        errors += check(MUSIC, m, (MUSIC_MIN_SECONDS, 60.0), RATE)
        rows.append((MUSIC, m))

    if errors:
        print("tools/sound: sounds out of bounds:", *errors, sep="\n  ", file=sys.stderr)
        return 1
    if "--report" in sys.argv[1:]:
        print("| file | seconds | channels | kbit/s | peak dBFS | RMS dBFS | bytes |")
        print("|---|---|---|---|---|---|---|")
        for name, m in rows:
            print(f"| sounds/{name} | {m['seconds']:.3f} | {m['channels']} | {m['kbps']:.0f} | {m['peak_db']:.2f} | "
                  f"{m['rms_db']:.1f} | {(OUT_DIR / name).stat().st_size} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
