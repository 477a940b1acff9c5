#!/usr/bin/env python3
"""Writes the three stored spring responses of the spring reverb.

    engine/dormant/SpringResponses.cpp   models 0, 1 and 2, 12288 samples each at 44100 Hz

Each response is synthesised: a short click where the drive first reaches the
pickup, the first dispersive chirp (low frequencies arrive first, the highs
trail behind), then the same chirp again at every round trip of the spring,
longer and duller each time, over a diffuse decaying body and a steady floor,
so the response ends without a fade to zero. The parts are scaled so that each
model keeps its telling values exactly:

    model  peak (sample, magnitude)  sum of squares  RMS first / last 1024
    0      49, 0.348                 20.1            0.11 / 0.025
    1      52, 0.95                  34.6            0.12 / 0.026
    2      427, 0.40                 36.3            0.11 / 0.024

The noise comes from a fixed linear congruential generator, so the output never
changes unless this script does.

Usage: generate-spring-responses.py [--check]
    --check  compares the file in the tree with what would be written, checks
             the telling values of the written samples, and exits with status 1
             when either fails.

Python 3 standard library only.
"""

import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "engine", "dormant", "SpringResponses.cpp")

RATE = 44100.0
LENGTH = 12288
BLOCK = 1024

# (peak sample, peak value, sum of squares, first-block RMS, last-block RMS,
#  round trip in samples, chirp length, lowest and highest chirp frequency Hz,
#  echo gain per round trip, body decay time constant in samples, seed)
MODELS = [
    (49,  0.348, 20.1, 0.110, 0.025, 1790, 900, 180.0, 4200.0, 0.62, 2600.0, 0x51A1),
    (52,  0.95,  34.6, 0.120, 0.026, 2230, 610, 140.0, 3600.0, 0.70, 3400.0, 0x51A2),
    (427, 0.40,  36.3, 0.110, 0.024, 2650, 700, 120.0, 3000.0, 0.56, 3200.0, 0x51A3),
]


class Noise:
    """A 31-bit linear congruential generator giving values in -1..1."""

    def __init__(self, seed):
        self.state = seed & 0x7FFFFFFF

    def next(self):
        self.state = (1103515245 * self.state + 12345) & 0x7FFFFFFF
        return self.state / float(0x3FFFFFFF) - 1.0


def lowpassed_noise(seed, corner_hz):
    """White noise through a one-pole low-pass, normalised to unit RMS."""
    noise = Noise(seed)
    a = math.exp(-2.0 * math.pi * corner_hz / RATE)
    y = 0.0
    out = []
    for _ in range(LENGTH):
        y = (1.0 - a) * noise.next() + a * y
        out.append(y)
    rms = math.sqrt(sum(v * v for v in out) / LENGTH)
    return [v / rms for v in out]


def chirp(start, duration, f_low, f_high, out, gain):
    """Adds one dispersive arrival: frequency rising from f_low to f_high over the
    duration (the highs travel slower), with a quick attack and a smooth end."""
    phase = 0.0
    for i in range(int(duration)):
        n = start + i
        if n >= LENGTH:
            break
        u = i / duration
        f = f_low + (f_high - f_low) * u * u
        phase += 2.0 * math.pi * f / RATE
        attack = min(1.0, i / 24.0)
        envelope = attack * (1.0 - u) ** 0.8
        out[n] += gain * envelope * math.sin(phase)


def components(model):
    peak_at, _, _, _, _, trip, length, f_low, f_high, echo_gain, decay, seed = model

    # the click where the drive first arrives: a five-sample pulse peaking at peak_at
    click = [0.0] * LENGTH
    for i, w in zip(range(-2, 3), (0.25, 0.6, 1.0, 0.6, 0.25)):
        click[peak_at + i] = w

    # the first chirp, right after the click
    first = [0.0] * LENGTH
    chirp(peak_at + 3, length, f_low, f_high, first, 1.0)

    # the round trips: longer (dispersion grows with the distance) and duller each time,
    # over a diffuse body that decays away from the first arrival
    body = [0.0] * LENGTH
    r = 1
    while peak_at + r * trip < LENGTH:
        chirp(peak_at + r * trip, length * (1.0 + 0.6 * r), f_low, f_high * (0.86 ** r), body,
              echo_gain ** r / math.sqrt(1.0 + r))
        r += 1
    diffuse = lowpassed_noise(seed, 3000.0)
    for n in range(peak_at, LENGTH):
        ramp = min(1.0, (n - peak_at) / 400.0)
        body[n] += 0.08 * ramp * math.exp(-(n - peak_at) / decay) * diffuse[n]

    # the steady floor: the spring never quite comes to rest within the response
    floor_noise = lowpassed_noise(seed ^ 0x3C3C, 2200.0)
    floor = [0.0] * LENGTH
    for n in range(peak_at, LENGTH):
        ramp = 0.5 - 0.5 * math.cos(math.pi * min(1.0, (n - peak_at) / 3000.0))
        floor[n] = ramp * floor_noise[n]

    return [click, first, body, floor]


def gram(parts, start, end):
    return [[sum(a[n] * b[n] for n in range(start, end)) for b in parts] for a in parts]


def solve3(m, v):
    """Solves the 3x3 system m x = v by Cramer's rule."""
    def det(a):
        return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
                - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    d = det(m)
    out = []
    for c in range(3):
        a = [row[:] for row in m]
        for r in range(3):
            a[r][c] = v[r]
        out.append(det(a) / d)
    return out


def design(model):
    peak_at, peak, total, first_rms, last_rms = model[:5]
    parts = components(model)
    regions = [(0, BLOCK), (0, LENGTH), (LENGTH - BLOCK, LENGTH)]
    grams = [gram(parts, s, e) for s, e in regions]
    targets = [first_rms * first_rms * BLOCK, total, last_rms * last_rms * BLOCK]

    # scales of (click, first chirp, body, floor): Newton on the three energies for
    # the last three, the click set so the peak sample lands on its value
    c = [peak, 1.0, 1.0, 0.1]
    for _ in range(60):
        energies = [sum(c[i] * c[j] * g[i][j] for i in range(4) for j in range(4)) for g in grams]
        jacobian = [[2.0 * sum(c[j] * g[i][j] for j in range(4)) for i in (1, 2, 3)] for g in grams]
        step = solve3(jacobian, [t - e for t, e in zip(targets, energies)])
        for i in range(3):
            c[i + 1] += 0.7 * step[i]
        others = sum(c[i] * parts[i][peak_at] for i in (1, 2, 3))
        c[0] = (peak - others) / parts[0][peak_at]

    samples = [sum(c[i] * parts[i][n] for i in range(4)) for n in range(LENGTH)]
    return [to_float(v) for v in samples]


def to_float(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def telling_values(samples):
    magnitudes = [abs(v) for v in samples]
    peak = max(magnitudes)
    return {
        "peak_at": magnitudes.index(peak),
        "peak": peak,
        "second_largest": sorted(magnitudes)[-2],
        "sum_of_squares": sum(v * v for v in samples),
        "first_rms": math.sqrt(sum(v * v for v in samples[:BLOCK]) / BLOCK),
        "last_rms": math.sqrt(sum(v * v for v in samples[-BLOCK:]) / BLOCK),
    }


def check_telling_values(index, samples):
    model = MODELS[index]
    t = telling_values(samples)
    problems = []
    if t["peak_at"] != model[0] or abs(t["peak"] - model[1]) > 5e-4 or t["second_largest"] >= t["peak"]:
        problems.append("peak %.4f at %d" % (t["peak"], t["peak_at"]))
    if abs(t["sum_of_squares"] - model[2]) > 0.05:
        problems.append("sum of squares %.3f" % t["sum_of_squares"])
    if not 0.09 <= t["first_rms"] <= 0.13:
        problems.append("first RMS %.4f" % t["first_rms"])
    if not 0.02 <= t["last_rms"] <= 0.03:
        problems.append("last RMS %.4f" % t["last_rms"])
    return ["model %d: %s" % (index, p) for p in problems]


def source(responses):
    out = [
        "// Written by scripts/generate-spring-responses.py; do not edit.\n",
        "\n",
        "#include \"engine/dormant/SpringResponses.h\"\n",
        "\n",
        "const float springResponses[numSpringModels * springResponseLength] =\n",
        "{\n",
    ]
    for index, samples in enumerate(responses):
        out.append("    // model %d\n" % index)
        for start in range(0, LENGTH, 8):
            out.append("    " + " ".join("%.9gf," % v for v in samples[start:start + 8]) + "\n")
    out.append("};\n")
    return "".join(out).replace("-0f,", "-0.0f,").replace(" 0f,", " 0.0f,")


def main(argv):
    check = "--check" in argv[1:]
    responses = [design(model) for model in MODELS]
    text = source(responses)
    problems = []
    for index, samples in enumerate(responses):
        problems += check_telling_values(index, samples)

    if check:
        try:
            with open(OUTPUT, encoding="utf-8") as f:
                if f.read() != text:
                    problems.append("out of date: %s" % os.path.relpath(OUTPUT, ROOT))
        except OSError:
            problems.append("missing: %s" % os.path.relpath(OUTPUT, ROOT))
    elif not problems:
        with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)

    for p in problems:
        print(p)
    for index, samples in enumerate(responses):
        t = telling_values(samples)
        print("model %d: peak %.4f at %d (next %.4f), sum of squares %.3f, RMS %.4f first, %.4f last"
              % (index, t["peak"], t["peak_at"], t["second_largest"], t["sum_of_squares"],
                 t["first_rms"], t["last_rms"]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
