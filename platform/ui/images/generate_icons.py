#!/usr/bin/env python3
"""Writes the application's SVG images and images.qrc. Run from this folder after a change."""
import os

LIGHT = "#3c3c3c"
DARK = "#e2e2e2"
ACCENT = "#0a9a9a"
STATUS = "#808080"

def svg(body, size=24, view=24):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {view} {view}">{body}</svg>\n')

def play(c):   return f'<path d="M8 5v14l11-7z" fill="{c}"/>'
def pause(c):  return f'<rect x="6" y="5" width="4" height="14" rx="1" fill="{c}"/><rect x="14" y="5" width="4" height="14" rx="1" fill="{c}"/>'
def nxt(c):    return f'<path d="M5 5v14l10-7z" fill="{c}"/><rect x="16" y="5" width="3" height="14" rx="1" fill="{c}"/>'
def prev(c):   return f'<path d="M19 5v14L9 12z" fill="{c}"/><rect x="5" y="5" width="3" height="14" rx="1" fill="{c}"/>'
def seekf(c):  return f'<path d="M3 6v12l9-6zM12 6v12l9-6z" fill="{c}"/>'
def seekb(c):  return f'<path d="M21 6v12l-9-6zM12 6v12L3 12z" fill="{c}"/>'
def loop(c):   return (f'<path d="M5 11V9a3 3 0 0 1 3-3h9M19 13v2a3 3 0 0 1-3 3H7" fill="none" stroke="{c}" '
                       f'stroke-width="2" stroke-linecap="round"/><path d="M16 3l4 3-4 3zM8 15l-4 3 4 3z" fill="{c}"/>')
def repeat_one(c): return loop(c) + f'<text x="12" y="14.5" font-family="DejaVu Sans" font-size="7" font-weight="bold" text-anchor="middle" fill="{c}">1</text>'
def repeat_none(c): return loop(c) + f'<path d="M4 4l16 16" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def repeat_all_none(c): return (f'<path d="M4 12h13" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
                                f'<path d="M16 8l5 4-5 4z" fill="{c}"/><rect x="3" y="6" width="2" height="12" rx="1" fill="{c}"/>')
def shuffle(c): return (f'<path d="M3 7h4l10 10h2M3 17h4l3-3M14 10l3-3h2" fill="none" stroke="{c}" stroke-width="2" '
                        f'stroke-linecap="round"/><path d="M18 4l4 3-4 3zM18 14l4 3-4 3z" fill="{c}"/>')
def speaker(c): return f'<path d="M3 9h4l5-4v14l-5-4H3z" fill="{c}"/>'
def sound_on(c): return speaker(c) + f'<path d="M15 8.5a5 5 0 0 1 0 7M17.5 6a8.5 8.5 0 0 1 0 12" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def sound_mute(c): return speaker(c) + f'<path d="M15 9l6 6M21 9l-6 6" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def sound_up(c): return speaker(c) + f'<path d="M15 12h6M18 9v6" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def sound_down(c): return speaker(c) + f'<path d="M15 12h6" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def remove_one(c): return f'<circle cx="12" cy="12" r="8" fill="none" stroke="{c}" stroke-width="2"/><path d="M8 12h8" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
def remove_all(c): return (f'<path d="M5 7h14M10 4h4M7 7l1 13h8l1-13" fill="none" stroke="{c}" stroke-width="2" '
                           f'stroke-linecap="round" stroke-linejoin="round"/><path d="M10.5 10v7M13.5 10v7" stroke="{c}" stroke-width="1.5"/>')
def tray(c): return f'<path d="M4 14v5h16v-5" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
def import_(c): return tray(c) + f'<path d="M12 3v10M8 9l4 4 4-4" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
def export(c): return tray(c) + f'<path d="M12 13V3M8 7l4-4 4 4" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
def folder(c): return f'<path d="M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>'
def chevron_up(c): return f'<path d="M6 15l6-6 6 6" fill="none" stroke="{c}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>'
def chevron_down(c): return f'<path d="M6 9l6 6 6-6" fill="none" stroke="{c}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>'
def eq(c): return ''.join(f'<path d="M{x} 4v16" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
                          f'<rect x="{x-2.5}" y="{y}" width="5" height="3" rx="1" fill="{c}"/>' for x, y in ((6, 12), (12, 6), (18, 14)))
def gear(c): return (f'<circle cx="12" cy="12" r="3" fill="none" stroke="{c}" stroke-width="2"/>'
                     + ''.join(f'<rect x="11" y="2" width="2" height="5" rx="1" fill="{c}" transform="rotate({a} 12 12)"/>' for a in range(0, 360, 45))
                     + f'<circle cx="12" cy="12" r="6.5" fill="none" stroke="{c}" stroke-width="2"/>')
def disc(c): return f'<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="2"/><circle cx="12" cy="12" r="2.5" fill="{c}"/>'
def encode(c): return (f'<path d="M4 9h13M4 15h16" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
                       f'<path d="M16 5l5 4-5 4zM8 11l-5 4 5 4z" fill="{c}"/>')
def done(c): return f'<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="2"/><path d="M7.5 12.5l3 3 6-6.5" fill="none" stroke="{c}" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'
def failed(c): return f'<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="2"/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7" stroke="{c}" stroke-width="2.2" stroke-linecap="round"/>'
def meter(c): return ''.join(f'<rect x="{2+i*4}" y="{20-h}" width="3" height="{h}" rx="0.5" fill="{col}"/>'
                             for i, (h, col) in enumerate(((6, c), (10, c), (14, c), (11, c), (16, ACCENT))))
def note(c): return f'<path d="M9 17V6l10-2v11" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/><circle cx="7" cy="17" r="2.5" fill="{c}"/><circle cx="17" cy="15" r="2.5" fill="{c}"/>'
def pencil(c): return f'<path d="M4 20l1-5L16 4l4 4L9 19z" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/><path d="M14 6l4 4" stroke="{c}" stroke-width="2"/>'
def picture(c): return (f'<rect x="3" y="4" width="18" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/>'
                        f'<circle cx="9" cy="10" r="2" fill="{c}"/><path d="M4 18l5-5 3 3 4-4 5 5" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>')
def badge(text, c, fill):
    return (f'<rect x="0.5" y="3.5" width="23" height="17" rx="3" fill="{fill}" stroke="{c}"/>'
            f'<text x="12" y="15.2" font-family="DejaVu Sans" font-size="{7.5 if len(text) < 4 else 6}" '
            f'font-weight="bold" text-anchor="middle" fill="{c}">{text}</text>')

def knob(ring, face):
    return (f'<rect x="1" y="4" width="22" height="16" rx="4" fill="{face}" stroke="{ring}" stroke-width="1.5"/>'
            f'<path d="M5 12h14" stroke="{ring}" stroke-width="1.5"/>')

def default_art():
    return ('<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#3a4a52"/><stop offset="1" stop-color="#1d2528"/></linearGradient></defs>'
            '<rect width="256" height="256" fill="url(#g)"/>'
            '<circle cx="128" cy="128" r="78" fill="none" stroke="#5f7a84" stroke-width="6"/>'
            '<circle cx="128" cy="128" r="20" fill="#5f7a84"/>'
            '<path d="M112 170V92l50-10v66" fill="none" stroke="#cfe3e3" stroke-width="8" stroke-linejoin="round"/>'
            '<circle cx="102" cy="170" r="13" fill="#cfe3e3"/><circle cx="152" cy="148" r="13" fill="#cfe3e3"/>')

def pairs(base, glyph, dark_suffix="Dark"):
    return {base: svg(glyph(LIGHT)), base + dark_suffix: svg(glyph(DARK))}

images = {}
for base, glyph in (("Repeatbutton", loop), ("Repeatallbutton", loop), ("Repeatonebutton", repeat_one),
                    ("Repeatnonebutton", repeat_none), ("Repeatallnonebutton", repeat_all_none),
                    ("Shufflebutton", shuffle), ("Soundonbutton", sound_on), ("Soundmutebutton", sound_mute),
                    ("Soundupbutton", sound_up), ("Sounddownbutton", sound_down),
                    ("Removeonebutton", remove_one), ("Removeallbutton", remove_all),
                    ("Importbutton", import_), ("Exportbutton", export), ("Folderbutton", folder),
                    ("Scrollupbutton", chevron_up), ("Scrolldownbutton", chevron_down),
                    ("Seekfrontbutton", seekf), ("Seekbackbutton", seekb),
                    ("Eqicon", eq), ("Preferencesicon", gear), ("Discmenuicon", disc),
                    ("Encodeicon", encode), ("LevelMeter", meter)):
    images.update(pairs(base, glyph))
# Transport buttons: the "i" form is the one for the dark appearance.
for stem, glyph in (("Play", play), ("Pause", pause), ("Next", nxt), ("Prev", prev)):
    images[f"{stem}button"] = svg(glyph(LIGHT))
    images[f"{stem}ibutton"] = svg(glyph(DARK))
# Status of a convert-list row: done and failed.
images["Encodedone"] = svg(done("#2e8b3e"))
images["EncodedoneDark"] = svg(done("#6fd07e"))
images["Encodeerr"] = svg(failed("#c0392b"))
images["EncodeerrDark"] = svg(failed("#ff7b6b"))
images["Playimage"] = svg(play(ACCENT))
images["PlayimageDark"] = svg(play("#3cc8c8"))
for name, glyph in (("StatusPlay", play), ("StatusPause", pause), ("StatusNext", nxt),
                    ("StatusPrev", prev), ("StatusPlayer", note)):
    images[name] = svg(glyph(STATUS), size=22)
for stem, glyph in (("Converter", encode), ("Editor", pencil), ("Album", picture)):
    images[f"{stem}Image"] = svg(glyph(LIGHT), size=16)
    images[f"{stem}iImage"] = svg(glyph(DARK), size=16)
images["Cueimage"] = svg(badge("CUE", "#2c6e8e", "#e4f1f7"))
images["Dsdimage"] = svg(badge("DSD", "#7a4a14", "#f7ecdd"))
images["Isoimage"] = svg(badge("ISO", "#5a3a80", "#eee6f7"))
images["Mqslogo"] = svg(badge("24", "#1e6b3a", "#e2f4e8"))
images["Isosacd"] = svg(badge("SACD", "#5a3a80", "#eee6f7"))
images["IsosacdDark"] = svg(badge("SACD", "#d8c4f2", "#3a2a50"))
images["Eqknob"] = svg(knob("#7a7a7a", "#fafafa"))
images["EqknobDark"] = svg(knob("#9a9a9a", "#4a4a4c"))
# The album-art window's strip lies on a dark layer in both appearances.
images["artplaybutton"] = svg(play("#f0f0f0"))
images["artpausebutton"] = svg(pause("#f0f0f0"))
images["Defaultart"] = svg(default_art(), size=256, view=256)

for name, text in images.items():
    with open(f"{name}.svg", "w") as f:
        f.write(text)
with open("images.qrc", "w") as f:
    f.write('<RCC>\n  <qresource prefix="/vorn/images">\n')
    for name in sorted(images):
        f.write(f'    <file>{name}.svg</file>\n')
    f.write('  </qresource>\n</RCC>\n')
print(len(images), "images")
