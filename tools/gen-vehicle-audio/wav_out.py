# Writes a mono 16-bit WAV for the vehicle sound scripts: the samples scaled so
# that their peak sits at `peak` of full scale.
import struct
import wave


def write_mono16(path, samples, rate, peak):
    top = max(abs(x) for x in samples) or 1.0
    gain = peak / top
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b''.join(struct.pack('<h', int(round(x * gain * 32767))) for x in samples))
    print(path)
