#!/usr/bin/python3
"""Writes resources/particles/: the three particle definitions and the textures they use.

The definitions are property lists in the particle designers' format: emitter settings in design units (the board
is about 720 wide, a plane about 45) and the texture both by file name (beside the plist) and embedded as
gzip-then-base64 PNG data, so that a definition also works on its own. Textures are white, so that the
definitions' colours tint them. Everything is deterministic (fixed seeds, gzip without a time stamp).
"""
import base64
import gzip
import io
import math
import plistlib
import random
import sys
from pathlib import Path

import cairo

ROOT = Path(__file__).resolve().parents[2]
OUT_DIR = ROOT / "resources" / "particles"

GL_ONE = 1
GL_SRC_ALPHA = 770
GL_ONE_MINUS_SRC_ALPHA = 771


def png_bytes(surface):
    out = io.BytesIO()
    surface.write_to_png(out)
    return out.getvalue()


def canvas(size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    return surface, cairo.Context(surface)


def radial_blob(ctx, x, y, radius, alpha, falloff):
    """A white disc fading to nothing at `radius`; falloff > 1 keeps the centre solid for longer."""
    gradient = cairo.RadialGradient(x, y, 0, x, y, radius)
    for k in range(9):
        t = k / 8
        gradient.add_color_stop_rgba(t, 1, 1, 1, alpha * (1 - t) ** falloff)
    ctx.set_source(gradient)
    ctx.arc(x, y, radius, 0, 2 * math.pi)
    ctx.fill()


def glow_texture():
    """Soft round glow, for the gold trail."""
    surface, ctx = canvas(64)
    radial_blob(ctx, 32, 32, 32, 1.0, 2.2)
    return surface


def spark_texture():
    """A hot point with four short rays, for the crash sparks."""
    surface, ctx = canvas(32)
    ctx.set_operator(cairo.OPERATOR_ADD)
    for angle in (0, math.pi / 2):
        ctx.save()
        ctx.translate(16, 16)
        ctx.rotate(angle)
        ray = cairo.LinearGradient(-16, 0, 16, 0)
        ray.add_color_stop_rgba(0, 1, 1, 1, 0)
        ray.add_color_stop_rgba(0.5, 1, 1, 1, 0.9)
        ray.add_color_stop_rgba(1, 1, 1, 1, 0)
        ctx.set_source(ray)
        ctx.move_to(-16, 0)
        ctx.line_to(0, -1.6)
        ctx.line_to(16, 0)
        ctx.line_to(0, 1.6)
        ctx.close_path()
        ctx.fill()
        ctx.restore()
    radial_blob(ctx, 16, 16, 9, 1.0, 1.4)
    return surface


def smoke_texture():
    """A billowy puff of overlapping soft blobs, for the explosion's fire and smoke."""
    rng = random.Random(5)
    surface, ctx = canvas(64)
    ctx.set_operator(cairo.OPERATOR_OVER)
    radial_blob(ctx, 32, 32, 24, 0.55, 1.5)
    for _ in range(9):
        angle = rng.uniform(0, 2 * math.pi)
        distance = rng.uniform(4, 13)
        x, y = 32 + distance * math.cos(angle), 32 + distance * math.sin(angle)
        radial_blob(ctx, x, y, rng.uniform(9, 15), rng.uniform(0.35, 0.6), 1.6)
    return surface


def definition(texture_name, png, **settings):
    d = {
        "textureFileName": texture_name,
        "textureImageData": base64.b64encode(gzip.compress(png, compresslevel=9, mtime=0)).decode("ascii"),
        # the position comes from the node the game places; the emitter adds no offset of its own
        "sourcePositionx": 0.0,
        "sourcePositiony": 0.0,
        # gravity mode throughout: radius-mode settings stay at rest
        "emitterType": 0,
        "maxRadius": 0.0, "maxRadiusVariance": 0.0, "minRadius": 0.0, "minRadiusVariance": 0.0,
        "rotatePerSecond": 0.0, "rotatePerSecondVariance": 0.0,
        "radialAcceleration": 0.0, "radialAccelVariance": 0.0,
        "tangentialAcceleration": 0.0, "tangentialAccelVariance": 0.0,
        "rotationStart": 0.0, "rotationStartVariance": 0.0, "rotationEnd": 0.0, "rotationEndVariance": 0.0,
        "gravityx": 0.0, "gravityy": 0.0,
        "angle": 90.0, "angleVariance": 180.0,
    }
    colours = settings.pop("colours")
    for name, rgba in colours.items():
        for channel, value in zip(("Red", "Green", "Blue", "Alpha"), rgba):
            d[name.replace("*", channel)] = float(value)
    for key, value in settings.items():
        d[key] = value if isinstance(value, int) and key in INTEGER_KEYS else float(value)
    return d


INTEGER_KEYS = {"maxParticles", "blendFuncSource", "blendFuncDestination", "emitterType"}


def bomb(png):
    """Where a plane is knocked out: a burst of flame that rolls out into smoke and is gone in about a second.
    The game sets the speed itself (0.03 of the board's width); radial acceleration carries the cloud outwards."""
    return definition(
        "particle_smoke.png", png,
        maxParticles=60, emissionRate=200.0, duration=0.3,
        blendFuncSource=GL_SRC_ALPHA, blendFuncDestination=GL_ONE_MINUS_SRC_ALPHA,
        particleLifespan=0.7, particleLifespanVariance=0.25,
        speed=22.0, speedVariance=10.0,
        radialAcceleration=120.0, radialAccelVariance=40.0,
        tangentialAcceleration=0.0, tangentialAccelVariance=25.0,
        gravityx=0.0, gravityy=30.0,  # smoke rises
        sourcePositionVariancex=10.0, sourcePositionVariancey=10.0,
        startParticleSize=50.0, startParticleSizeVariance=15.0,
        finishParticleSize=90.0, finishParticleSizeVariance=20.0,
        rotationStart=0.0, rotationStartVariance=180.0, rotationEnd=90.0, rotationEndVariance=180.0,
        colours={
            "startColor*": (1.0, 0.78, 0.2, 1.0), "startColorVariance*": (0.0, 0.15, 0.15, 0.0),
            "finishColor*": (0.3, 0.28, 0.26, 0.0), "finishColorVariance*": (0.05, 0.05, 0.05, 0.0),
        },
    )


def crash(png):
    """Behind a plane sent back to its park: hot sparks that fly off and fall, for as long as the plane carries
    the emitter."""
    return definition(
        "particle_spark.png", png,
        maxParticles=60, emissionRate=70.0, duration=-1.0,
        blendFuncSource=GL_SRC_ALPHA, blendFuncDestination=GL_ONE_MINUS_SRC_ALPHA,
        particleLifespan=0.45, particleLifespanVariance=0.15,
        speed=70.0, speedVariance=30.0,
        gravityx=0.0, gravityy=-120.0,
        sourcePositionVariancex=6.0, sourcePositionVariancey=6.0,
        startParticleSize=20.0, startParticleSizeVariance=6.0,
        finishParticleSize=6.0, finishParticleSizeVariance=3.0,
        rotationStart=0.0, rotationStartVariance=180.0, rotationEnd=0.0, rotationEndVariance=180.0,
        colours={
            "startColor*": (1.0, 0.62, 0.1, 1.0), "startColorVariance*": (0.0, 0.2, 0.1, 0.0),
            "finishColor*": (0.85, 0.15, 0.05, 0.0), "finishColorVariance*": (0.1, 0.1, 0.05, 0.0),
        },
    )


def gold_tail(png):
    """Behind a jumping plane: glowing gold that hangs where it was left and fades, a trail about a plane and a
    half long at the jump's 120 units a second. Plain alpha blending keeps it gold on a light board."""
    return definition(
        "particle_glow.png", png,
        maxParticles=70, emissionRate=80.0, duration=-1.0,
        blendFuncSource=GL_SRC_ALPHA, blendFuncDestination=GL_ONE_MINUS_SRC_ALPHA,
        particleLifespan=0.6, particleLifespanVariance=0.15,
        speed=8.0, speedVariance=4.0,
        sourcePositionVariancex=5.0, sourcePositionVariancey=5.0,
        startParticleSize=26.0, startParticleSizeVariance=6.0,
        finishParticleSize=8.0, finishParticleSizeVariance=3.0,
        colours={
            "startColor*": (1.0, 0.82, 0.2, 0.9), "startColorVariance*": (0.0, 0.08, 0.1, 0.1),
            "finishColor*": (1.0, 0.55, 0.05, 0.0), "finishColorVariance*": (0.0, 0.05, 0.05, 0.0),
        },
    )


REQUIRED_KEYS = [
    "maxParticles", "angle", "angleVariance", "duration", "blendFuncSource", "blendFuncDestination",
    *[f"{p}Color{c}" for p in ("start", "finish") for c in ("Red", "Green", "Blue", "Alpha")],
    *[f"{p}ColorVariance{c}" for p in ("start", "finish") for c in ("Red", "Green", "Blue", "Alpha")],
    "startParticleSize", "startParticleSizeVariance", "finishParticleSize", "finishParticleSizeVariance",
    "sourcePositionx", "sourcePositiony", "sourcePositionVariancex", "sourcePositionVariancey", "emitterType",
    "gravityx", "gravityy", "speed", "speedVariance", "radialAcceleration", "radialAccelVariance",
    "tangentialAcceleration", "tangentialAccelVariance", "rotationStart", "rotationStartVariance", "rotationEnd",
    "rotationEndVariance", "maxRadius", "maxRadiusVariance", "minRadius", "minRadiusVariance", "rotatePerSecond",
    "rotatePerSecondVariance", "particleLifespan", "particleLifespanVariance", "emissionRate", "textureFileName",
    "textureImageData",
]

# name -> (builder, texture, runs for ever)
EFFECTS = {
    "particle_bomb.plist": (bomb, "particle_smoke.png", False),
    "particle_crash.plist": (crash, "particle_spark.png", True),
    "particle_gold_tail.plist": (gold_tail, "particle_glow.png", True),
}
TEXTURES = {"particle_glow.png": glow_texture, "particle_spark.png": spark_texture,
            "particle_smoke.png": smoke_texture}


def check(name, d, png, endless):
    errors = [f"{name}: no {k}" for k in REQUIRED_KEYS if k not in d]
    if errors:
        return errors
    if gzip.decompress(base64.b64decode(d["textureImageData"])) != png:
        errors.append(f"{name}: embedded texture differs from {d['textureFileName']}")
    for key, value in d.items():
        if "Color" in key and not 0.0 <= value <= 1.0:
            errors.append(f"{name}: {key} = {value}, outside 0..1")
    if endless != (d["duration"] == -1.0) or (not endless and d["duration"] <= 0):
        errors.append(f"{name}: duration {d['duration']}")
    # more live particles than the pool holds would make the emitter stutter
    longest = d["particleLifespan"] + d["particleLifespanVariance"]
    alive = d["emissionRate"] * (longest if endless else min(longest, d["duration"]))
    if alive > d["maxParticles"]:
        errors.append(f"{name}: {alive:.0f} particles alive at once, room for {d['maxParticles']}")
    for key in ("startParticleSize", "finishParticleSize"):
        if d[key] - d[key + "Variance"] < 0:
            errors.append(f"{name}: {key} can turn negative")
    return errors


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    files = {name: png_bytes(draw()) for name, draw in TEXTURES.items()}
    errors = []
    for name, (build, texture, endless) in EFFECTS.items():
        d = build(files[texture])
        errors += check(name, d, files[texture], endless)
        files[name] = plistlib.dumps(d, fmt=plistlib.FMT_XML, sort_keys=True)
    if errors:
        print("tools/particles: bad definitions:", *errors, sep="\n  ", file=sys.stderr)
        return 1
    for name, data in files.items():
        (OUT_DIR / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
