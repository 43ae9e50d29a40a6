# Writes the spoken clips of the cockpit and the test drive with Debian's espeak-ng
# (offline; tools/install-deps.sh installs it):
#   python3 tools/gen-voice/gen_voice.py content/audio
# Each clip is espeak-ng's speech, trimmed of its leading and trailing silence,
# peak-normalised, faded in and out over 10 ms and written as 22050 Hz mono 16-bit
# WAV. The weather announcement starts with a two-note radio chime. espeak-ng is
# deterministic, so the same espeak-ng version writes the same files; another
# version may change the voice, and the content check then asks for a rerun.
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

RATE = 22050
# (file under the output folder, voice, words per minute, pitch 0-99, text, chime first)
CLIPS = [
    ('voice/weather_report.wav', 'en-gb+m3', 150, 42,
     'Weather report. Here is the forecast for your drive.', True),
]


def speak(voice, wpm, pitch, text):
    """espeak-ng's samples for the text, as floats in -1..1."""
    exe = shutil.which('espeak-ng')
    if not exe:
        sys.exit('gen_voice: espeak-ng is not installed (bash tools/install-deps.sh)')
    wav = subprocess.run([exe, '-v', voice, '-s', str(wpm), '-p', str(pitch), '--stdout', text],
                         check=True, capture_output=True).stdout
    # espeak-ng streams its WAV with a placeholder size: read the format and take the rest as data.
    if wav[:4] != b'RIFF' or wav[8:12] != b'WAVE':
        sys.exit('gen_voice: espeak-ng did not write a WAV')
    pos, rate, data = 12, 0, b''
    while pos + 8 <= len(wav):
        tag, size = wav[pos:pos + 4], struct.unpack('<I', wav[pos + 4:pos + 8])[0]
        body = wav[pos + 8:]
        if tag == b'fmt ':
            fmt, channels, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if fmt != 1 or channels != 1 or bits != 16:
                sys.exit('gen_voice: espeak-ng wrote %d channels of %d bits' % (channels, bits))
        elif tag == b'data':
            data = body[:len(body) // 2 * 2]
            break
        pos += 8 + size + (size & 1)
    if rate != RATE:
        sys.exit('gen_voice: espeak-ng wrote %d Hz, expected %d' % (rate, RATE))
    return [s / 32768.0 for s in struct.unpack('<%dh' % (len(data) // 2), data)]


def trim(samples, threshold=0.01):
    loud = [i for i, s in enumerate(samples) if abs(s) > threshold]
    if not loud:
        return samples
    return samples[max(0, loud[0] - 200):loud[-1] + 600]


def chime():
    """Two soft bell notes (E5 then C5) and a short pause, as a radio bulletin starts."""
    out = []
    for freq, length in ((659.25, 0.28), (523.25, 0.42)):
        for i in range(int(RATE * length)):
            t = i / RATE
            env = min(1.0, t / 0.005) * math.exp(-t / 0.12)
            out.append(0.5 * env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)))
    return out + [0.0] * int(RATE * 0.15)


def finish(samples):
    peak = max(abs(s) for s in samples) or 1.0
    gain = 0.89 / peak
    n = len(samples)
    fade = int(RATE * 0.01)
    out = []
    for i, s in enumerate(samples):
        edge = min(1.0, (i + 1) / fade, (n - i) / fade)
        out.append(int(round(max(-1.0, min(1.0, s * gain * edge)) * 32767)))
    return out


def write(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack('<%dh' % len(samples), *samples))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'content/audio'
    for rel, voice, wpm, pitch, text, with_chime in CLIPS:
        speech = trim(speak(voice, wpm, pitch, text))
        peak = max(abs(s) for s in speech) or 1.0
        speech = [s / peak for s in speech]
        samples = (chime() if with_chime else []) + speech
        write(os.path.join(out, rel), finish(samples))


main()
