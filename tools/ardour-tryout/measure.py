#!/usr/bin/env python3
"""Measures an exported float or 16-bit WAV: length, peak, RMS, non-finite samples and clicks
(sample-to-sample jumps far above the signal's own typical step). Exit status 1 on a fault.
   measure.py <file.wav>
   measure.py <file.wav> <other.wav>   whether the two hold the same samples (their headers aside)"""
import math, struct, sys

def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        samples = struct.unpack("<%df" % (len(frames) // 4), frames[: len(frames) // 4 * 4])
    elif tag == 1 and bits == 16:
        samples = [s / 32768.0 for s in struct.unpack("<%dh" % (len(frames) // 2), frames[: len(frames) // 2 * 2])]
    else:
        raise SystemExit("unsupported WAV format %r" % (fmt,))
    return [samples[c::channels] for c in range(channels)], rate

channels, rate = read_wav(sys.argv[1])
if len(sys.argv) > 2:
    other, _ = read_wav(sys.argv[2])
    same = other == channels
    print("samples: the same" if same else "samples: FAULT, they differ")
    sys.exit(0 if same else 1)
fault = False
for c, x in enumerate(channels):
    bad = sum(1 for s in x if not math.isfinite(s))
    finite = [s for s in x if math.isfinite(s)]
    peak = max((abs(s) for s in finite), default=0.0)
    rms = math.sqrt(sum(s * s for s in finite) / max(1, len(finite)))
    steps = sorted(abs(finite[i] - finite[i - 1]) for i in range(1, len(finite)))
    typical = steps[int(len(steps) * 0.99)] if steps else 0.0
    clicks = [i for i in range(1, len(finite)) if abs(finite[i] - finite[i - 1]) > max(0.05, 8 * typical)]
    print("channel %d: %.2f s, peak %.3f (%.1f dBFS), rms %.4f, non-finite %d, 99th-percentile step %.4f, clicks %d%s"
          % (c, len(x) / rate, peak, 20 * math.log10(peak) if peak > 0 else -999, rms, bad, typical, len(clicks),
             (" at %s s" % ", ".join("%.4f" % (i / rate) for i in clicks[:5])) if clicks else ""))
    fault = fault or bad > 0 or peak < 1e-3 or peak > 4.0 or len(clicks) > 0
print("audio: FAULT" if fault else "audio: ok")
sys.exit(1 if fault else 0)
