#!/usr/bin/env python3
"""Writes a mono 16-bit WAV of a 440 Hz tone: tone-wav.py PATH SECONDS (an episode for the
end-to-end scripts)."""
import math, struct, sys, wave

path, seconds = sys.argv[1], int(sys.argv[2])
rate = 8000
with wave.open(path, "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(rate)
    out.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
                             for i in range(rate * seconds)))
