#!/usr/bin/env python3
"""Writes the early-reflection data of the Spaces and Source algorithms.

    engine/algorithms/SpacesPatterns.cpp   the 35 stereo patterns of Spaces
    engine/algorithms/SourceRooms.cpp      the tap tables of the ten Source rooms

Entries whose taps are known are carried exactly (Slap Close, Slap Distant and
Car Distant; the rooms Booth and Cinema). Every other pattern or table is
designed here within its fixed frame: tap counts, levels, time factors, colour
frequencies, first and last positions and the tables' last positions are kept
as listed below, positions rise within a table, and gains stay within the
magnitudes of the known entries. The design is seeded, so the output never
changes unless this script does.

Usage: generate-early-reflections.py [--check]
    --check  compares the files in the tree with what would be written and
             exits with status 1 when they differ.

Python 3 standard library only.
"""

import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEED = 0x5EA2

# --------------------------------------------------------------------------
# Spaces patterns
# --------------------------------------------------------------------------

# (label, left taps, left dB, right taps, right dB, small, large, colour Hz,
#  (first, last) left position, (first, last) right position)
PATTERNS = [
    ("Venue",              26, 15,   30, 13, 0.66666, 1.33333, 6000, (5374, 15585), (4656, 17715)),
    ("Wood Distant",       36, 48,   35, 48, 0.66,    1.466,   300,  (6889, 34520), (6889, 34519)),
    ("Wood Close",         31, 48,   30, 48, 0.66,    1.466,   300,  (6394, 34055), (6394, 34520)),
    ("Square",             17, 22,   14, 22, 0.66666, 1.5,     1000, (4506, 48518), (13393, 47822)),
    ("Alley Distant",      19, 25,   15, 25, 0.66666, 1.5,     1000, (4479, 25058), (5370, 24075)),
    ("Alley Close",        25, 26,   25, 26, 0.66666, 1.5,     1000, (4479, 24075), (4479, 24075)),
    ("Street Distant",     16, 22,   14, 22, 0.66666, 1.5,     1000, (4481, 28111), (5231, 30627)),
    ("Street Close",       16, 22,   17, 22, 0.66666, 1.5,     1000, (4481, 25856), (4481, 25356)),
    ("Airport Distant",    37, 16,   37, 16, 0.66666, 1.5,     1000, (4904, 19806), (4904, 19806)),
    ("Airport Close",      20, 24,   21, 24, 0.66666, 1.7,     1000, (5125, 14472), (5125, 14472)),
    ("Swim Pool Distant",  46, 8,    47, 18, 0.66666, 1.5,     7000, (4471, 29122), (4471, 29122)),
    ("Swim Pool Close",    31, 11,   35, 19, 0.66666, 1.7,     7000, (4523, 23347), (4523, 37176)),
    ("Parking Distant",    37, 8,    37, 8,  0.66666, 1.7,     7000, (4434, 18988), (4434, 18988)),
    ("Parking Close",      31, 11,   31, 11, 0.66666, 1.7,     7000, (4472, 17325), (4472, 17325)),
    ("Conference Distant", 47, 11,   44, 7,  0.6,     2,       6000, (4439, 6327), (4439, 6326)),
    ("Conference Close",   51, 13,   40, 18, 0.6,     2,       6000, (4547, 6352), (4547, 6352)),
    ("Std Room",           28, 12,   33, 15, 0.6,     2,       3000, (4531, 5357), (4488, 5552)),
    ("Bathroom Distant",   47, 3,    46, 3,  0.66666, 1.5,     7000, (4501, 5567), (4501, 5567)),
    ("Bathroom Close",     37, 6,    40, 6,  0.66666, 1.5,     7000, (4520, 5348), (4520, 5433)),
    ("Phone Booth",        13, 14,   14, 14, 0.66666, 1.5,     1000, (4460, 4895), (4460, 4895)),
    ("Car Distant",        6,  22,   9,  16, 0.66666, 1.5,     2500, (4478, 4711), (4478, 4736)),
    ("Car Close",          40, 7,    32, 7,  0.66666, 1.5,     2500, (4475, 4920), (4475, 4920)),
    ("Slap Distant",       2,  14,   2,  18, 0.5,     1.5,     7000, (8829, 9270), (8829, 9270)),
    ("Slap Close",         1,  17,   1,  17, 0.5,     1.5,     7000, (8829, 8829), (8829, 8829)),
    ("Random",             16, 12,   16, 12, 0.66666, 1.5,     9000, (4549, 14119), (4549, 14649)),
    ("Yard",               15, 13,   14, 13, 0.66666, 1.5,     9000, (4593, 9955), (4593, 9973)),
    ("Spread",             19, 14,   20, 14, 0.66666, 1.5,     7000, (4549, 14119), (4549, 14649)),
    ("Hard",               16, 11,   16, 11, 0.66666, 1.5,     9000, (4551, 7418), (4551, 7425)),
    ("Near",               14, 16,   14, 16, 0.66666, 1.5,     9000, (4463, 7460), (4463, 7681)),
    ("Smooth Hall",        28, 12,   30, 15, 0.7,     1.5,     5000, (6000, 11590), (5889, 14196)),
    ("Studio",             31, 11,   28, 17, 0.5,     1.5,     5000, (5161, 11333), (5030, 12488)),
    ("Garage",             24, 16,   31, 12, 0.66666, 1.3333,  7000, (5374, 15585), (4656, 17715)),
    ("Church",             30, 14,   32, 14, 0.66666, 1.6666,  7000, (4726, 18735), (4450, 18735)),
    ("Theater",            28, 13,   27, 12, 0.5,     1.7,     5000, (5339, 9945), (5675, 9731)),
    ("Concert Hall",       29, 13.5, 30, 13, 0.5,     1.7,     5000, (5085, 8173), (5458, 8209)),
]

# Patterns whose taps are known: label -> (left taps, right taps), class 1 throughout.
KNOWN_PATTERNS = {
    "Slap Close": ([(8829, 0.075429)], [(8829, 0.075429)]),
    "Slap Distant": ([(8829, 0.011916), (9270, 0.10859)],
                     [(8829, 0.063513), (9270, -0.033166)]),
    "Car Distant": ([(4478, 0.024448), (4548, 0.0035621), (4559, 0.007604),
                     (4584, 0.0037555), (4622, 0.0083435), (4711, 0.0147)],
                    [(4478, 0.0045888), (4538, 0.024074), (4539, 0.041095),
                     (4620, 0.003908), (4625, 0.0051771), (4640, 0.017318),
                     (4645, 0.021891), (4686, 0.015845), (4736, 0.012367)]),
}

# Gain limits over all patterns (the extremes of the stored set); the design
# places both extremes in the pattern that needs the strongest taps.
GAIN_MAX = 0.14142
GAIN_MIN = -0.049141
EXTREMES_PATTERN = "Bathroom Distant"

# Known patterns deliver about 0.26 to 0.40 of effective tap energy (the root of
# the summed squares of gain x 0.7 x 10^(level / 20)); designed ones aim there.
EFFECTIVE_NORM_RANGE = (0.26, 0.40)


def pattern_side(rng, count, first, last, level_db):
    """Designs one side of a pattern: a list of (position, gain, class)."""
    if count == 1:
        positions = [first]
    else:
        inner = set()
        while len(inner) < count - 2:
            # Reflection density grows with time: warp a uniform draw late.
            x = rng.random() ** 0.75
            p = first + int(x * (last - first))
            if first < p < last:
                inner.add(p)
        positions = [first] + sorted(inner) + [last]

    span = max(1, last - first)
    decay_db = 8.0 + 8.0 * rng.random()
    raw = []
    for i, p in enumerate(positions):
        x = (p - first) / span
        envelope = 10.0 ** (-decay_db * x / 20.0)
        magnitude = envelope * (0.35 + 0.65 * rng.random())
        # Inverted reflections are rarer and weaker, as in the known patterns.
        negative = i > 0 and rng.random() < 0.3
        raw.append(-0.5 * magnitude if negative else magnitude)

    norm = sum(g * g for g in raw) ** 0.5
    target = EFFECTIVE_NORM_RANGE[0] + (EFFECTIVE_NORM_RANGE[1] - EFFECTIVE_NORM_RANGE[0]) * rng.random()
    scale = target / (0.7 * 10.0 ** (level_db / 20.0) * norm)

    taps = []
    for p, g in zip(positions, raw):
        g = float("%.5g" % min(GAIN_MAX, max(GAIN_MIN, g * scale)))
        x = (p - first) / span
        tap_class = 1 if x < 0.25 else (2 if x < 0.6 else 3)
        taps.append((p, g, tap_class))
    return taps


def design_patterns():
    patterns = []
    for index, row in enumerate(PATTERNS):
        label, nl, dbl, nr, dbr = row[:5]
        (fl, ll), (fr, lr) = row[8], row[9]
        if label in KNOWN_PATTERNS:
            left, right = KNOWN_PATTERNS[label]
            left = [(p, g, 1) for p, g in left]
            right = [(p, g, 1) for p, g in right]
        else:
            rng = random.Random(SEED * 1000 + index)
            left = pattern_side(rng, nl, fl, ll, dbl)
            right = pattern_side(rng, nr, fr, lr, dbr)
            if label == EXTREMES_PATTERN:
                left[0] = (left[0][0], GAIN_MAX, left[0][2])
                i = next(k for k, t in enumerate(right) if t[1] < 0)
                right[i] = (right[i][0], GAIN_MIN, right[i][2])
        patterns.append((row, left, right))
    return patterns


# --------------------------------------------------------------------------
# Source rooms
# --------------------------------------------------------------------------

EARLY_COUNT = 16
LATE_COUNT = 12

# label, last position of (left early, right early, left late, right late)
ROOMS = [
    ("Booth",        (1360, 1295, 1199, 1311)),
    ("Castle",       (7400, 7320, 7822, 7969)),
    ("Church",       (9835, 9223, 11538, 9232)),
    ("Cinema",       (4920, 4480, 5192, 5500)),
    ("Concert Hall", (12250, 11477, 11400, 10873)),
    ("Dinner Club",  (2883, 2828, 3233, 3140)),
    ("Lounge",       (1675, 1690, 1398, 1507)),
    ("Warehouse",    (12764, 12564, 18852, 18752)),
    ("Stadium",      (8451, 9419, 7739, 8193)),
    ("Venice Hall",  (9022, 9201, 8192, 8636)),
]

# Rooms whose tables are known: label -> four (positions, gains) tables.
KNOWN_ROOMS = {
    "Booth": (
        ([92, 153, 211, 245, 340, 450, 515, 601, 696, 778, 832, 960, 1010, 1060, 1257, 1360],
         [-0.15, 0.25, 0.3, -0.15, 0.2, 0.28, 0.24, -0.13, 0.12, 0.19, -0.11, 0.19, 0.13, 0.09, -0.07, 0.06]),
        ([79, 159, 208, 290, 329, 462, 497, 577, 649, 810, 893, 947, 997, 1087, 1234, 1295],
         [-0.17, 0.23, 0.25, -0.19, 0.14, 0.24, 0.22, -0.18, 0.16, 0.18, -0.14, 0.16, 0.11, 0.08, -0.11, 0.08]),
        ([201, 426, 528, 547, 611, 772, 851, 899, 976, 1037, 1117, 1199],
         [-0.09, 0.13, 0.12, 0.09, 0.07, -0.04, 0.07, 0.05, 0.07, 0.06, 0.04, 0.04]),
        ([224, 397, 489, 562, 674, 716, 774, 818, 876, 933, 1098, 1311],
         [-0.09, 0.12, 0.12, 0.09, 0.08, -0.06, 0.07, 0.05, 0.06, 0.05, 0.04, 0.04]),
    ),
    "Cinema": (
        ([1121, 1334, 1785, 2123, 2236, 2974, 3321, 3474, 4376, 4553] + [4920] * 6,
         [0.18, 0.18, 0.24, 0.23, 0.19, 0.15, 0.12, 0.08, 0.06, 0.05, 0.05] + [0.0] * 5),
        ([759, 1078, 1378, 1522, 2098, 2378, 2874, 3216, 3433, 4189] + [4480] * 6,
         [-0.06, -0.1, 0.26, 0.23, 0.09, 0.19, 0.14, 0.06, -0.05, 0.06, 0.05] + [0.0] * 5),
        ([1533, 2484, 2678, 3240, 3889, 4328] + [5192] * 6,
         [-0.03, 0.06, 0.07, 0.05, -0.07, 0.04, 0.03] + [0.0] * 5),
        ([1722, 2267, 2753, 3109, 3873, 4226, 4538] + [5500] * 5,
         [-0.04, 0.06, 0.08, 0.06, -0.03, 0.05, 0.04, 0.03] + [0.0] * 4),
    ),
}

# Bounds of the known room tables, which the designed ones keep.
ROOM_GAIN_LIMIT = 0.3


def room_table(rng, length, last, early):
    """Designs one table: rising positions ending at `last`, padded with gain 0."""
    used = rng.randint(11, length) if early else rng.randint(7, length)
    first_fraction = (0.06 + 0.17 * rng.random()) if early else (0.15 + 0.15 * rng.random())
    first = max(4, int(last * first_fraction))
    inner = set()
    while len(inner) < used - 2:
        p = first + int(rng.random() * (last - first))
        if first < p < last:
            inner.add(p)
    positions = [first] + sorted(inner) + [last]

    start_gain = (0.18 + 0.1 * rng.random()) if early else (0.07 + 0.06 * rng.random())
    decay_db = 12.0 + 4.0 * rng.random() if early else 8.0 + 4.0 * rng.random()
    gains = []
    for p in positions:
        x = (p - first) / (last - first)
        magnitude = start_gain * 10.0 ** (-decay_db * x / 20.0) * (0.6 + 0.4 * rng.random())
        magnitude = min(ROOM_GAIN_LIMIT, max(0.01, round(magnitude, 2)))
        gains.append(-magnitude if rng.random() < 0.25 else magnitude)

    pad = length - used
    return positions + [last] * pad, gains + [0.0] * pad


def design_rooms():
    rooms = []
    for index, (label, lasts) in enumerate(ROOMS):
        if label in KNOWN_ROOMS:
            tables = KNOWN_ROOMS[label]
        else:
            rng = random.Random(SEED * 1000 + 100 + index)
            tables = (room_table(rng, EARLY_COUNT, lasts[0], True),
                      room_table(rng, EARLY_COUNT, lasts[1], True),
                      room_table(rng, LATE_COUNT, lasts[2], False),
                      room_table(rng, LATE_COUNT, lasts[3], False))
        rooms.append((label, tables))
    return rooms


# --------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------

HEADER = ("// Generated by scripts/generate-early-reflections.py: edit the script, not this file.\n")


def c_float(value):
    text = repr(float(value))
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def identifier(label, side):
    words = label.replace("-", " ").split()
    name = words[0].lower() + "".join(w.capitalize() for w in words[1:])
    return name + side + "Taps"


def spaces_source(patterns):
    out = [HEADER, '\n#include "engine/algorithms/SpacesPatterns.h"\n\n', "namespace\n{\n\n"]
    for row, left, right in patterns:
        label = row[0]
        for side, taps in (("Left", left), ("Right", right)):
            out.append("const SpacesTap %s[] =\n{\n" % identifier(label, side))
            for p, g, c in taps:
                out.append("    { %d, %s, %d },\n" % (p, c_float(g), c))
            out.append("};\n\n")
    out.append("} // namespace\n\n")
    out.append("const SpacesPattern spacesPatterns[kNumSpacesPatterns] =\n{\n")
    for index, (row, left, right) in enumerate(patterns):
        label, nl, dbl, nr, dbr, small, large, colour = row[:8]
        assert nl == len(left) and nr == len(right)
        out.append("    // %d %s\n" % (index, label))
        out.append("    { %s, %d, %s, %s, %d, %s, %s, %s, %s },\n" % (
            identifier(label, "Left"), nl, c_float(dbl),
            identifier(label, "Right"), nr, c_float(dbr),
            c_float(small), c_float(large), c_float(colour)))
    out.append("};\n")
    return "".join(out)


def rooms_source(rooms):
    def ints(values):
        return "{ " + ", ".join("%d" % v for v in values) + " }"

    def floats(values):
        return "{ " + ", ".join(c_float(v) for v in values) + " }"

    out = [HEADER, '\n#include "engine/algorithms/SourceRooms.h"\n\n',
           "const SourceRoom sourceRooms[kNumSourceRooms] =\n{\n"]
    for index, (label, tables) in enumerate(rooms):
        (le, re, ll, rl) = tables
        out.append("    // %d %s\n    {\n" % (index, label))
        out.append("        { %s,\n          %s },\n" % (ints(le[0]), ints(re[0])))
        out.append("        { %s,\n          %s },\n" % (floats(le[1]), floats(re[1])))
        out.append("        { %s,\n          %s },\n" % (ints(ll[0]), ints(rl[0])))
        out.append("        { %s,\n          %s },\n" % (floats(ll[1]), floats(rl[1])))
        out.append("    },\n")
    out.append("};\n")
    return "".join(out)


def main(argv):
    check = "--check" in argv[1:]
    outputs = {
        os.path.join(ROOT, "engine", "algorithms", "SpacesPatterns.cpp"): spaces_source(design_patterns()),
        os.path.join(ROOT, "engine", "algorithms", "SourceRooms.cpp"): rooms_source(design_rooms()),
    }
    stale = []
    for path, text in outputs.items():
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    for path in stale:
        print("out of date: %s" % os.path.relpath(path, ROOT))
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
