# Writes the jeep's engine-start sound, content/audio/vehicle/engine_start.wav:
#   python3 tools/gen-vehicle-audio/gen_engine_start.py content/audio/vehicle/engine_start.wav
# A starter motor whining and cranking the engine over (compression chugs at about
# 7 a second) for 0.7 s, then the engine catching with a short rev that settles
# towards the idle rumble of engine_loop.ogg; 1.2 s, 22050 Hz mono 16-bit. Fixed
# seed, so every run writes the same file.
import math
import random
import sys

from wav_out import write_mono16

RATE = 22050
LENGTH = 1.2
CRANK_END = 0.7

rng = random.Random(20261223)
n = int(RATE * LENGTH)
out = []
noise_lp = 0.0
phase_whine = 0.0
phase_fire = 0.0
for i in range(n):
    t = i / RATE
    # Low-passed noise for the mechanical rattle.
    noise_lp += 0.08 * (rng.uniform(-1, 1) - noise_lp)
    s = 0.0
    if t < CRANK_END + 0.05:
        # Starter motor: a whine that spins up, modulated by the compression strokes.
        whine_f = 180 + 140 * min(1.0, t / 0.25)
        phase_whine += 2 * math.pi * whine_f / RATE
        chug = 0.5 + 0.5 * math.cos(2 * math.pi * 7.0 * t)
        env = min(1.0, t / 0.03) * (1.0 if t < CRANK_END else max(0.0, 1 - (t - CRANK_END) / 0.05))
        s += env * (0.18 * math.sin(phase_whine) + 0.07 * math.sin(2 * phase_whine)) * (0.6 + 0.4 * chug)
        s += env * 0.35 * chug ** 6 * noise_lp * 4
    if t >= CRANK_END - 0.05:
        # The engine catches: firing pulses rev up to about 45 Hz and fall back to the idle's 30 Hz.
        u = t - (CRANK_END - 0.05)
        fire_f = 30 + 15 * math.exp(-((u - 0.18) / 0.12) ** 2) + 10 * min(1.0, u / 0.1) * math.exp(-u / 0.2)
        phase_fire += 2 * math.pi * fire_f / RATE
        pulse = max(0.0, math.sin(phase_fire)) ** 3
        env = min(1.0, u / 0.06) * (1.0 if t < LENGTH - 0.15 else max(0.0, (LENGTH - t) / 0.15))
        s += env * (0.45 * pulse + 0.12 * math.sin(2 * phase_fire) + 0.25 * noise_lp * pulse * 3)
    # Fade in and out over a few milliseconds so the sound starts and ends without a click.
    edge = min(1.0, t / 0.005, (LENGTH - t) / 0.005)
    out.append(max(-1.0, min(1.0, s * edge)))

path = sys.argv[1] if len(sys.argv) > 1 else 'content/audio/vehicle/engine_start.wav'
write_mono16(path, out, RATE, 0.8)
