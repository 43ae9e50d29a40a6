# Writes the jeep's hard-hit sound, content/audio/vehicle/hard_hit.wav:
#   python3 tools/gen-vehicle-audio/gen_hard_hit.py content/audio/vehicle/hard_hit.wav
# A heavy body blow: a low thump of the chassis (a falling 70 Hz knock), the
# crunch of sheet metal (band-passed noise bursts) and a short metallic ring that
# dies away; 0.9 s, 22050 Hz mono 16-bit. Fixed seed, so every run writes the same file.
import math
import random
import sys

from wav_out import write_mono16

RATE = 22050
LENGTH = 0.9

rng = random.Random(20261225)
n = int(RATE * LENGTH)
out = []
lp = 0.0
bp_low = 0.0
phase_thump = 0.0
for i in range(n):
    t = i / RATE
    # The thump: a knock that falls from 90 to 45 Hz and dies in a quarter second.
    f = 45 + 45 * math.exp(-t / 0.06)
    phase_thump += 2 * math.pi * f / RATE
    s = 0.9 * math.sin(phase_thump) * math.exp(-t / 0.09)
    # The crunch: noise, band-passed by two one-pole filters, in a few bursts.
    white = rng.uniform(-1, 1)
    lp += 0.35 * (white - lp)
    bp_low += 0.04 * (lp - bp_low)
    crunch = lp - bp_low
    bursts = math.exp(-t / 0.05) + 0.5 * math.exp(-max(0.0, t - 0.07) / 0.04) * (t > 0.07) + \
        0.3 * math.exp(-max(0.0, t - 0.16) / 0.05) * (t > 0.16)
    s += 0.8 * crunch * bursts
    # The ring: two inharmonic partials of a struck panel.
    s += 0.12 * (math.sin(2 * math.pi * 523 * t) + 0.6 * math.sin(2 * math.pi * 1187 * t)) * math.exp(-t / 0.22)
    edge = min(1.0, t / 0.002, (LENGTH - t) / 0.01)
    out.append(max(-1.0, min(1.0, s * edge)))

path = sys.argv[1] if len(sys.argv) > 1 else 'content/audio/vehicle/hard_hit.wav'
write_mono16(path, out, RATE, 0.9)
