#!/usr/bin/env python3
"""Draws the 48 application icons of the icon screen: resources/images/icon1.svg to icon48.svg.

Icon 1 is the primary icon (the record of resources/icons/velloraph.svg on a dark square);
the others combine a background (a two-colour gradient from a hue walk, light, dark or
vivid) with one of eight marks (records, waves, bars, a microphone, headphones, a play
button, a tone arm, a star label). The output is fixed: run it again after changing it."""
import colorsys
import os

SIZE = 256
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "images")


def hex_colour(h, s, l):
    r, g, b = colorsys.hls_to_rgb(h % 1.0, l, s)
    return "#%02x%02x%02x" % (round(r * 255), round(g * 255), round(b * 255))


def background(n, top, bottom, angle):
    x2, y2 = {0: (0, 1), 1: (1, 1), 2: (1, 0)}[angle]
    return (f'<defs><linearGradient id="bg{n}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs><rect width="{SIZE}" height="{SIZE}" fill="url(#bg{n})"/>')


def record(label, ink, cx=128, cy=128, r=92):
    grooves = "".join(f'<circle cx="{cx}" cy="{cy}" r="{r - d}" fill="none" stroke="#2c2c2e" stroke-width="1.5"/>'
                      for d in range(10, r - 34, 10))
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#121214"/>{grooves}'
            f'<circle cx="{cx}" cy="{cy}" r="{r * 0.38:.1f}" fill="{label}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r * 0.28:.1f}" fill="none" stroke="{ink}" stroke-opacity="0.45" stroke-width="2"/>'
            f'<circle cx="{cx}" cy="{cy}" r="5" fill="#f2f2f7"/>')


def mark_record(accent, ink):
    return record(accent, ink)


def mark_arm(accent, ink):
    return (record(accent, ink, cx=112, cy=136, r=84) +
            f'<path d="M206 40 L206 150 L170 186" fill="none" stroke="{ink}" stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<circle cx="206" cy="40" r="14" fill="{ink}"/><rect x="158" y="178" width="22" height="14" rx="3" fill="{ink}" transform="rotate(-45 169 185)"/>')


def mark_waves(accent, ink):
    arcs = "".join(f'<path d="M{96 + k * 24} {128 - k * 28} A{k * 36} {k * 36} 0 0 1 {96 + k * 24} {128 + k * 28}" '
                   f'fill="none" stroke="{ink}" stroke-width="12" stroke-linecap="round" stroke-opacity="{1 - k * 0.2:.1f}"/>'
                   for k in (1, 2, 3))
    return f'<circle cx="76" cy="128" r="28" fill="{accent}"/>{arcs}'


def mark_bars(accent, ink):
    heights = [40, 86, 132, 104, 150, 92, 58]
    bars = "".join(f'<rect x="{44 + i * 26}" y="{128 - h / 2}" width="16" height="{h}" rx="8" fill="{ink if i % 2 else accent}"/>'
                   for i, h in enumerate(heights))
    return bars


def mark_microphone(accent, ink):
    return (f'<rect x="98" y="36" width="60" height="108" rx="30" fill="{accent}"/>'
            f'<g fill="none" stroke="{ink}" stroke-width="4" stroke-opacity="0.5">'
            + "".join(f'<line x1="104" y1="{60 + i * 16}" x2="152" y2="{60 + i * 16}"/>' for i in range(5)) +
            f'</g><path d="M72 120 A56 56 0 0 0 184 120" fill="none" stroke="{ink}" stroke-width="10" stroke-linecap="round"/>'
            f'<line x1="128" y1="176" x2="128" y2="212" stroke="{ink}" stroke-width="10" stroke-linecap="round"/>'
            f'<line x1="92" y1="214" x2="164" y2="214" stroke="{ink}" stroke-width="10" stroke-linecap="round"/>')


def mark_headphones(accent, ink):
    return (f'<path d="M54 150 L54 128 A74 74 0 0 1 202 128 L202 150" fill="none" stroke="{ink}" stroke-width="14" stroke-linecap="round"/>'
            f'<rect x="38" y="136" width="44" height="76" rx="18" fill="{accent}"/>'
            f'<rect x="174" y="136" width="44" height="76" rx="18" fill="{accent}"/>')


def mark_play(accent, ink):
    return (f'<circle cx="128" cy="128" r="84" fill="none" stroke="{ink}" stroke-width="12"/>'
            f'<path d="M108 84 L176 128 L108 172 Z" fill="{accent}" stroke="{accent}" stroke-width="10" stroke-linejoin="round"/>')


def mark_star(accent, ink):
    import math
    points = []
    for i in range(16):
        radius = 46 if i % 2 else 30
        angle = math.pi * i / 8 - math.pi / 2
        points.append(f"{128 + radius * math.cos(angle):.1f},{128 + radius * math.sin(angle):.1f}")
    grooves = "".join(f'<circle cx="128" cy="128" r="{r}" fill="none" stroke="#2c2c2e" stroke-width="1.5"/>'
                      for r in (84, 74, 64, 56))
    return (f'<circle cx="128" cy="128" r="94" fill="#121214"/>{grooves}'
            f'<polygon points="{" ".join(points)}" fill="{accent}"/><circle cx="128" cy="128" r="5" fill="{ink}"/>')


MARKS = [mark_record, mark_waves, mark_bars, mark_microphone, mark_headphones, mark_play, mark_arm, mark_star]


def primary():
    return (background(1, "#2c2c2e", "#050505", 0) +
            '<defs><radialGradient id="label1" cx="0.5" cy="0.45" r="0.6"><stop offset="0" stop-color="#6f6ce0"/>'
            '<stop offset="1" stop-color="#3b2f8f"/></radialGradient></defs>' +
            '<circle cx="128" cy="128" r="100" fill="#111111"/>' +
            "".join(f'<circle cx="128" cy="128" r="{r}" fill="none" stroke="#2a2a2a" stroke-width="2"/>'
                    for r in (90, 80, 70, 60, 50)) +
            '<circle cx="128" cy="128" r="38" fill="url(#label1)"/>'
            '<circle cx="128" cy="128" r="28" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="2"/>'
            '<circle cx="128" cy="128" r="5" fill="#f2f2f7"/>')


def icon(n):
    if n == 1:
        return primary()
    hue = ((n - 2) * 0.1545) % 1.0
    style = (n - 2) % 3
    if style == 0:  # vivid
        top, bottom = hex_colour(hue, 0.75, 0.58), hex_colour(hue + 0.08, 0.8, 0.38)
        accent, ink = hex_colour(hue + 0.5, 0.8, 0.62), "#ffffff"
    elif style == 1:  # light
        top, bottom = hex_colour(hue, 0.55, 0.92), hex_colour(hue, 0.45, 0.78)
        accent, ink = hex_colour(hue, 0.7, 0.45), "#1c1c1e"
    else:  # dark
        top, bottom = hex_colour(hue, 0.35, 0.2), hex_colour(hue + 0.05, 0.4, 0.07)
        accent, ink = hex_colour(hue, 0.85, 0.6), hex_colour(hue, 0.3, 0.9)
    return background(n, top, bottom, n % 3) + MARKS[(n - 2) % len(MARKS)](accent, ink)


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in range(1, 49):
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">'
               f'{icon(n)}</svg>\n')
        with open(os.path.join(OUT, f"icon{n}.svg"), "w") as file:
            file.write(svg)


if __name__ == "__main__":
    main()
