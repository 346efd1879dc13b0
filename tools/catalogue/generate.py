#!/usr/bin/env python3
"""Writes the stand-in embedded data of the Zelvo Editor.

The maker's catalogue, programs, control layouts and firmware images are not
available to us. This script makes data in their formats, with the ids,
category lists, program sizes, address tables and layout shapes that the
editor relies on, and invented names, labels and payloads.

    tools/catalogue/generate.py [--out RESOURCES_DIR] [--check]

Without --out it writes into resources/ of the repository that holds this
script. --check writes nothing and exits 1 when a file on disk differs from
what would be written (so hand edits of the data are caught).

The output is the same on every run: all pseudo-random choices come from
random.Random instances with fixed integer seeds.
"""

import argparse
import os
import random
import sys

CRLF = "\r\n"

# --------------------------------------------------------------------------
# The catalogue: id -> display name. Ids 0x09, 0x13, 0x25, 0x2D, 0x2F, 0x35
# and 0x36 belong to no category; the pedal may still report them.
NAMES = {
    0x01: "Clean Boost",
    0x02: "Warm Overdrive",
    0x03: "Blues Drive",
    0x04: "Auto-Wah",
    0x05: "Treble Booster",
    0x06: "Poly Octaver",
    0x07: "Crunch Amp",
    0x08: "Classic Chorus",
    0x09: "Factory Test",
    0x0A: "Guitar Synth",
    0x0B: "Jet Flanger",
    0x0C: "Compressor",
    0x0D: "British Stack",
    0x0E: "High-Gain Lead",
    0x0F: "Four-Stage Phaser",
    0x10: "Spring Reverb",
    0x11: "Manual Wah",
    0x12: "Vintage Fuzz",
    0x13: "Legacy Chorus",
    0x14: "Sub Octave",
    0x15: "Octave Fuzz",
    0x16: "Modern Metal",
    0x17: "Tape Saturation",
    0x18: "Formant Filter",
    0x19: "Tape Echo",
    0x1A: "Diode Clipper",
    0x1B: "Hall Reverb",
    0x1C: "Germanium Boost",
    0x1D: "Tremolo",
    0x1E: "Harmonic Tremolo",
    0x1F: "Vibrato",
    0x20: "Rotary Speaker",
    0x21: "Throb Vibe",
    0x22: "Square Synth",
    0x23: "Ring Modulator",
    0x24: "Plate Reverb",
    0x25: "Legacy Reverb",
    0x26: "Volume Swell",
    0x27: "Cab Sim + EQ",
    0x28: "Auto-Pan",
    0x29: "Drive + Cab Sim",
    0x2A: "Fuzz + Cab Sim",
    0x2B: "Plain Cab Sim",
    0x2C: "Pitch Shifter",
    0x2D: "Shimmer Beta",
    0x2E: "Ping-Pong Delay",
    0x2F: "Stereo Widener",
    0x30: "Harmonizer",
    0x31: "Reverse Delay",
    0x32: "Graphic EQ",
    0x33: "Noise Gate",
    0x34: "Test Tone",
    0x35: "Calibration",
    0x36: "Passthrough",
    0x37: "Tri-Chorus",
    0x38: "Envelope Phaser",
    0x39: "Step Filter",
    0x3A: "Analog Delay",
    0x3B: "Dual Amp Stack",
    0x3C: "Bass Overdrive",
    0x3D: "Drive+Boost",
    0x3E: "Sample + Hold",
    0x3F: "Power Amp Sag",
}

# Category resource -> ids in list order; True marks the lists that end
# with a line end after their last name.
CATEGORIES = [
    ("gain", [0x01, 0x02, 0x03, 0x05, 0x07, 0x0D, 0x0E, 0x12, 0x15, 0x16,
              0x17, 0x1A, 0x1C, 0x3B, 0x3C, 0x3D, 0x3F], True),
    ("modulation", [0x08, 0x0B, 0x0F, 0x19, 0x1D, 0x1E, 0x1F, 0x20, 0x21,
                    0x23, 0x28, 0x2E, 0x37, 0x38, 0x3A], False),
    ("synthesis", [0x06, 0x0A, 0x14, 0x22, 0x2C, 0x30, 0x3E], True),
    ("filter", [0x04, 0x11, 0x18, 0x39], False),
    ("dynamic", [0x0C, 0x33], False),
    ("impulse_response", [0x27, 0x29, 0x2A, 0x2B], False),
    ("other", [0x10, 0x1B, 0x24, 0x26, 0x31, 0x32, 0x34], False),
]

BANK_LIMIT = 5440
MIN_SIZE, MAX_SIZE = 1216, 9472

# Programs too large for a bank. Their sizes, and a few others, are fixed
# here so that both ends of the size range, the limit itself and the first
# size past it are present.
FIXED_SIZES = {
    0x06: MAX_SIZE,      # Poly Octaver
    0x0A: 8192,          # Guitar Synth
    0x19: 7424,          # Tape Echo
    0x2E: BANK_LIMIT + 1,  # Ping-Pong Delay
    0x3B: 6912,          # Dual Amp Stack
    0x27: 6016,          # Cab Sim + EQ
    0x29: 6400,          # Drive + Cab Sim
    0x2A: 6656,          # Fuzz + Cab Sim
    0x2B: 5888,          # Plain Cab Sim
    0x33: MIN_SIZE,      # Noise Gate
    0x30: BANK_LIMIT,    # Harmonizer: exactly the limit, still offered
}
LARGE = {0x06, 0x0A, 0x19, 0x2E, 0x3B, 0x27, 0x29, 0x2A, 0x2B}

# Impulse-response programs: (first, last) 1-based characters of the sample
# slot in the program text.
IR_SLOTS = {
    0x27: (461, 7516),
    0x29: (725, 6348),
    0x2A: (741, 6364),
    0x2B: (461, 7756),
}


def resource_name(display):
    """The editor's naming rule, lower-cased as the files are stored."""
    stem = display.replace(" ", "_").replace("-", "_").replace("+", "plus")
    stem = stem.replace("X", "mult")
    return stem.lower()


# --------------------------------------------------------------------------
# Control layouts. Each entry: sliders, switch lines, selector lines,
# readback labels, and how its lines end.
#   eol: "crlf", "lf" or "mixed" (CR LF and LF alternating)
#   last: whether the last line has a line end
def L(sliders, switches=(), selectors=(), readbacks=(), eol="crlf", last=True,
      header=None, extra_lines=()):
    return dict(sliders=list(sliders), switches=list(switches),
                selectors=list(selectors), readbacks=list(readbacks),
                eol=eol, last=last, header=header, extra=list(extra_lines))


WAVES = "Wave;Sine;Triangle;Square;Saw Up;Saw Down;Random"
SUBDIV = "Subdivision;1/4;1/8;Dotted 1/8;1/8 Triplet;1/16"

LAYOUTS = {
    0x01: L(["Boost", "Tone"], ["Bright:Off:On"], readbacks=["Clip"]),
    0x02: L(["Drive", "Tone", "Level"], ["Voice:Smooth:Hot"],
            ["Clipping;Soft;Asymmetric;Hard;Tube"]),
    0x03: L(["Gain", "Treble", "Bass", "Volume"], ["Mids:Flat:Boost"], eol="lf"),
    0x04: L(["Sensitivity", "Range", "Resonance", "Attack", "Release", "Mix"],
            ["Direction:Up:Down"], ["Filter Type;Low Pass;Band Pass;High Pass;Peak"],
            ["Envelope"]),
    0x05: L(["Boost", "Level"], ["Range:Treble:Full"], eol="mixed"),
    0x06: L(["Octave Down", "Two Down", "Octave Up", "Dry", "Tracking", "Level"],
            ["Polyphony:Mono:Poly"], readbacks=["Tracking"]),
    0x07: L(["Gain", "Bass", "Middle", "Treble", "Presence", "Master"],
            ["Channel:Clean:Crunch", "Bright:Off:On"],
            ["Cabinet;None;1x12 Open;2x12 Open;4x12 Closed"]),
    0x08: L(["Rate", "Depth", "Delay", "Mix", "Tone"], ["Stereo:Mono:Wide"],
            [WAVES], ["Rate"]),
    # Every switch row, push button and selector kind in one layout, the
    # largest declared counts, and a header that declares more than the
    # pedal's sixteen addresses: the factory test algorithm is never listed
    # in a category, so this one is only seen when the pedal reports it.
    0x09: L(["Level %d" % (k + 1) for k in range(10)],
            ["Relay %d:Open:Closed" % (k + 1) for k in range(11)] + ["Mute:Off:On@"],
            ["Test Signal;Silence;Sine 1k;Sweep;Pink Noise",
             "Output;Left;Right;Both;None"],
            header="AC21", readbacks=[]),
    0x0A: L(["Sensitivity", "Cutoff", "Resonance", "Attack", "Decay", "Glide",
             "Synth Level", "Dry Level"],
            ["Octave:Normal:Up", "Hold:Off:Hold@"],
            ["Waveform;Saw;Square;Pulse;Triangle;Noise",
             "Filter Mode;Low Pass 12;Low Pass 24;Band Pass;High Pass"],
            ["Gate", "Envelope"]),
    0x0B: L(["Rate", "Depth", "Manual", "Feedback", "Mix"], ["Polarity:Positive:Negative"],
            eol="lf", last=False),
    0x0C: L(["Threshold", "Ratio", "Attack", "Release", "Makeup"], ["Knee:Hard:Soft"],
            readbacks=["Gain Reduction"]),
    0x0D: L(["Gain", "Bass", "Middle", "Treble", "Presence", "Master"],
            ["Boost"], ["Era;Sixties;Seventies;Eighties;Modern"]),
    0x0E: L(["Gain", "Low", "Mid", "Mid Freq", "High", "Gate", "Level"],
            ["Tight:Off:On", "Solo:Off:Solo"], ["Voicing;Lead;Scoop;Crunch;Liquid"],
            ["Clip"]),
    0x0F: L(["Rate", "Depth", "Feedback", "Mix"], ["Stages:Four:Eight"], [WAVES],
            eol="mixed", last=False),
    0x10: L(["Decay", "Tone", "Dwell", "Mix"], ["Tank:Short:Long"]),
    0x11: L(["Position", "Range", "Q", "Level"], ["Voice:Vintage:Modern"],
            readbacks=["Position"]),
    0x12: L(["Fuzz", "Tone", "Volume"], ["Bias:Normal:Starved"]),
    0x13: L(["Rate", "Depth", "Mix"], eol="lf"),
    0x14: L(["Sub Level", "Dry Level", "Tone"], ["Sub:One Down:Two Down"]),
    0x15: L(["Fuzz", "Octave", "Tone", "Volume"], ["Octave Up:Off:On"]),
    0x16: L(["Gain", "Low", "Mid", "High", "Level"], ["Noise Gate:Off:On"],
            ["Tuning;Standard;Drop D;Half Down;Drop C;Baritone"]),
    0x17: L(["Drive", "Wow", "Flutter", "Hiss", "Level"],
            ["Speed:7.5 ips:15 ips"], eol="lf"),
    0x18: L(["Vowel", "Morph Rate", "Resonance", "Mix"], ["Gender:Male:Female"],
            ["Sequence;A-E;A-I-O;E-O-U;A-E-I-O-U"], ["Vowel"]),
    0x19: L(["Time", "Feedback", "Wow", "Saturation", "Mix"],
            ["Heads:Single:Multi", "Tap:Tempo:Tempo@"], [SUBDIV], ["Tempo"]),
    0x1A: L(["Drive", "Tone", "Level"], ["Diodes:Silicon:LED"]),
    # Ten sliders.
    0x1B: L(["Decay", "Pre-Delay", "Size", "Diffusion", "Damping", "Low Cut",
             "High Cut", "Modulation", "Early Level", "Mix"],
            ["Hold:Freeze:Freeze@"], ["Character;Concert;Cathedral;Studio;Arena"],
            ["Decay"]),
    0x1C: L(["Boost", "Bias", "Level"]),
    0x1D: L(["Rate", "Depth", "Level"], [], [WAVES], ["Rate"], eol="mixed"),
    0x1E: L(["Rate", "Depth", "Crossover", "Level"], ["Tap:Tempo:Tempo@"]),
    0x1F: L(["Rate", "Depth", "Rise Time"], ["Mode:Vibrato:Chorus"]),
    0x20: L(["Horn Level", "Drum Level", "Drive", "Distance"],
            ["Speed:Slow:Fast", "Brake:Off:Stop"], readbacks=["Rotor"]),
    0x21: L(["Speed", "Intensity", "Volume"], ["Mode:Chorus:Vibrato"]),
    0x22: L(["Attack", "Cutoff", "Resonance", "Synth", "Dry"],
            ["Octave:Normal:Down"], eol="lf", last=False),
    0x23: L(["Frequency", "Fine", "Mix"], ["Carrier:Fixed:Tracking"],
            ["Range;Low;Mid;High;Extreme"]),
    0x24: L(["Decay", "Pre-Delay", "Tone", "Mix"], ["Plate:Bright:Dark"]),
    0x25: L(["Decay", "Tone", "Mix"]),
    0x26: L(["Attack", "Sensitivity", "Level"], readbacks=["Swell"]),
    0x27: L(["Bass", "Middle", "Treble", "Level"], ["Mic:Close:Room"],
            ["Low Cut;Off;60 Hz;80 Hz;100 Hz;120 Hz"]),
    0x28: L(["Rate", "Width", "Level"], [], [WAVES], eol="lf"),
    0x29: L(["Drive", "Tone", "Level", "Cab Level"], ["Drive:Off:On"]),
    0x2A: L(["Fuzz", "Tone", "Level", "Cab Level"], ["Gate:Off:On"]),
    0x2B: L(["Level", "Low Cut", "High Cut"]),
    0x2C: L(["Shift", "Fine", "Mix", "Tracking"], ["Mode:Mono:Poly"],
            ["Range;One Octave;Two Octaves;Fifth;Fourth"]),
    0x2D: L(["Decay", "Shimmer", "Mix"], eol="mixed", last=False),
    0x2E: L(["Time", "Feedback", "Spread", "Mix"], ["Tap:Tempo:Tempo@"],
            [SUBDIV], ["Tempo", "Left", "Right"]),
    0x2F: L(["Width", "Delay"]),
    # Sixteen options in one selector.
    0x30: L(["Mix", "Tracking", "Level"], ["Voices:One:Two"],
            ["Interval;-2 Oct;-12;-7;-5;-4;-3;-2;Unison;+2;+3;+4;+5;+7;+12;+19;+2 Oct",
             "Key;C;C#;D;D#;E;F;F#;G;G#;A;A#;B",
             "Scale;Major;Minor;Dorian;Mixolydian"]),
    0x31: L(["Time", "Feedback", "Mix"], ["Tap:Tempo:Tempo@", "Trails:Off:On"],
            readbacks=["Tempo"]),
    # Twelve sliders.
    0x32: L(["31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz",
             "4 kHz", "8 kHz", "16 kHz", "Q", "Level"], eol="lf"),
    0x33: L(["Threshold", "Release", "Attenuation"], ["Mode:Gate:Duck"],
            readbacks=["Gate Open"]),
    0x34: L(["Frequency", "Level"], ["Mute"], ["Tone;Sine;Square;Triangle;Noise"]),
    0x35: L(["Offset", "Trim"], ["Reset:Clear:Clear@"], readbacks=["Left", "Right"]),
    0x36: L(["Level"]),
    0x37: L(["Rate", "Depth", "Spread", "Mix"], ["Voices:Two:Three"]),
    0x38: L(["Sensitivity", "Depth", "Resonance", "Mix"], ["Direction:Up:Down"],
            readbacks=["Envelope"]),
    0x39: L(["Rate", "Steps", "Resonance", "Glide", "Mix"], ["Tap:Tempo:Tempo@"],
            ["Pattern;Up;Down;Up-Down;Random"], ["Step", "Tempo"], eol="lf", last=False),
    0x3A: L(["Time", "Feedback", "Modulation", "Tone", "Mix"], ["Tap:Tempo:Tempo@"],
            [SUBDIV], ["Tempo"]),
    # Sixteen controls and four readback LEDs: the fullest panel.
    0x3B: L(["Gain A", "Gain B", "Bass", "Middle", "Treble", "Presence",
             "Blend", "Master", "Room", "Level"],
            ["Amp A:Clean:Lead", "Amp B:Clean:Lead", "Link:Off:On@"],
            ["Cab A;1x12;2x12;4x12;4x10", "Cab B;1x12;2x12;4x12;4x10",
             "Routing;Serial;Parallel;Left-Right;A only"],
            ["Clip A", "Clip B", "Blend", "Level"], eol="mixed"),
    0x3C: L(["Drive", "Blend", "Bass", "Treble", "Level"], ["Range:Full:Low Only"]),
    0x3D: L(["Drive", "Boost", "Tone", "Level"], ["Order:Drive First:Boost First"],
            eol="lf"),
    0x3E: L(["Rate", "Resonance", "Range", "Mix"], ["Tap:Tempo:Tempo@"],
            ["Shape;Step;Smooth;Ramp;Random"], ["Rate"]),
    0x3F: L(["Sag", "Recovery", "Drive", "Level"], ["Rectifier:Tube:Diode"]),
}


def layout_text(lay):
    n_pots = len(lay["sliders"])
    n_sw = len(lay["switches"])
    n_sel = len(lay["selectors"])
    n_rb = len(lay["readbacks"])
    header = lay["header"] or ("%X%X%X%X" % (n_pots, n_sw, n_sel, n_rb))
    lines = [header] + lay["sliders"] + lay["switches"] + lay["selectors"] \
        + lay["readbacks"] + lay["extra"]
    if lay["eol"] == "crlf":
        ends = [CRLF] * len(lines)
    elif lay["eol"] == "lf":
        ends = ["\n"] * len(lines)
    else:
        ends = [CRLF if k % 2 == 0 else "\n" for k in range(len(lines))]
    if not lay["last"]:
        ends[-1] = ""
    return "".join(l + e for l, e in zip(lines, ends))


def declared_controls(lay):
    return len(lay["sliders"]) + len(lay["switches"]) + len(lay["selectors"])


# --------------------------------------------------------------------------
# Programs.
def program_size(ident, rng):
    if ident in FIXED_SIZES:
        return FIXED_SIZES[ident]
    # Small and medium algorithms, in steps of 16 bytes; kept clear of the
    # bank limit and of the two fixed ends.
    return rng.randrange(MIN_SIZE + 16, BANK_LIMIT - 16, 16)


def program_bytes(ident, lay):
    rng = random.Random(1000 + ident)
    size = program_size(ident, rng)
    version = rng.randint(1, 9)
    data = bytearray(rng.getrandbits(8) for _ in range(size))
    data[0] = 0x00
    data[1] = size >> 8
    data[2] = size & 0xFF
    # Parameter addresses: the pedal's coefficient memory, one distinct word
    # per control; unused entries are 0000.
    count = min(declared_controls(lay), 16)
    addresses = rng.sample(range(0x0010, 0x0800), 16)
    for i in range(16):
        address = addresses[i] if i < count else 0
        # The first control of the clean boost sits at the start of the
        # coefficient memory: address 0000 is an ordinary address.
        if ident == 0x01 and i == 0:
            address = 0x0000
        data[3 + 2 * i] = address >> 8
        data[4 + 2 * i] = address & 0xFF
    data[125] = version
    data[126] = ident
    data[127] = count
    text = data.hex().upper()
    if ident in IR_SLOTS:
        first, last = IR_SLOTS[ident]
        words = (last - first + 1) // 8
        # A unit impulse with a short tail, the rest silence.
        tail = ["FF800000", "00200000", "FFF40000", "00060000", "FFFE0000"]
        slot = "".join(tail) + "00000000" * (words - len(tail))
        text = text[:first - 1] + slot + text[last:]
    assert len(text) == 2 * size
    return text


# --------------------------------------------------------------------------
# Firmware images: raw flash images for 0x08000000 with a Cortex-M vector
# table (initial stack pointer, reset handler, then the other handlers).
FIRMWARE_SIZES = [41252, 41396, 41420, 41356, 41712]
FLASH_BASE = 0x08000000
STACK_TOP = 0x20005000
VECTORS = 76  # 16 core exceptions and 60 interrupts


def firmware_bytes(number, size):
    rng = random.Random(5000 + number)
    table_bytes = VECTORS * 4
    reset = FLASH_BASE + table_bytes + 0x40 * number
    default = FLASH_BASE + table_bytes + 0x20
    words = [STACK_TOP, reset | 1] + [default | 1] * (VECTORS - 2)
    image = bytearray()
    for w in words:
        image += w.to_bytes(4, "little")
    tag = b"ZELVO FIRMWARE %d\0" % number
    body = bytearray(rng.getrandbits(8) for _ in range(size - len(image) - len(tag)))
    image += body + tag
    assert len(image) == size
    return bytes(image)


# --------------------------------------------------------------------------
def build():
    """Returns {relative path: bytes} of every file this script owns."""
    files = {}
    effect_lines = ["0:empty"] + ["%X:%s" % (i, NAMES[i]) for i in range(1, 64)]
    files["catalogue/effect_list"] = CRLF.join(effect_lines).encode("ascii")
    for resource, ids, trailing in CATEGORIES:
        text = CRLF.join(NAMES[i] for i in ids) + (CRLF if trailing else "")
        files["catalogue/" + resource] = text.encode("ascii")
    for ident in range(1, 64):
        stem = resource_name(NAMES[ident])
        lay = LAYOUTS[ident]
        files["catalogue/" + stem] = program_bytes(ident, lay).encode("ascii")
        files["catalogue/" + stem + "_ctrls"] = layout_text(lay).encode("ascii")
    for n, size in enumerate(FIRMWARE_SIZES, start=1):
        files["firmware/firmware_%d" % n] = firmware_bytes(n, size)
    return files


def self_check(files):
    """Cheap consistency checks of the tables above."""
    assert sorted(NAMES) == list(range(1, 64))
    stems = [resource_name(n) for n in NAMES.values()]
    assert len(set(stems)) == 63, "two names give the same resource name"
    assert not any("X" in n for n in NAMES.values())
    listed = [i for _, ids, _ in CATEGORIES for i in ids]
    assert len(listed) == len(set(listed)) == 56
    assert set(range(1, 64)) - set(listed) == {0x09, 0x13, 0x25, 0x2D, 0x2F, 0x35, 0x36}
    bare = [s for lay in LAYOUTS.values() for s in lay["switches"] if ":" not in s]
    assert len(bare) == 2, bare
    for ident, lay in LAYOUTS.items():
        if ident != 0x09:
            assert 1 <= len(lay["sliders"]) and declared_controls(lay) <= 16, ident
            assert len(lay["readbacks"]) <= 4, ident
        for line in lay["selectors"]:
            assert 4 <= line.count(";") <= 16, line
    for ident in range(1, 64):
        size = len(files["catalogue/" + resource_name(NAMES[ident])]) // 2
        assert MIN_SIZE <= size <= MAX_SIZE
        assert (size > BANK_LIMIT) == (ident in LARGE), (ident, size)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "resources"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    files = build()
    self_check(files)
    stale = []
    for rel, data in sorted(files.items()):
        path = os.path.join(args.out, rel)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(rel)
            except OSError:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if args.check:
        for rel in stale:
            print("differs from the generator: " + rel, file=sys.stderr)
        return 1 if stale else 0
    print("wrote %d files under %s" % (len(files), os.path.normpath(args.out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
