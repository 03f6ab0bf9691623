# Live's clip and track colour palette: 70 colours, 5 rows of 14 hues from bright to muted. The
# RGB values are derived from that layout, which is close enough for a stand-in.
import colorsys

SIZE = 70
_HUES = 14
_ROW_SATURATION = (0.85, 0.55, 0.35, 0.6, 0.75)
_ROW_VALUE = (1.0, 0.95, 0.85, 0.7, 0.55)


def _channel(v):
    # Rounds half away from zero, like the simulator's palette, so both show the same colours.
    return int(v * 255.0 + 0.5)


def rgb(index):
    index %= SIZE
    row = index // _HUES
    r, g, b = colorsys.hsv_to_rgb((index % _HUES) / float(_HUES), _ROW_SATURATION[row], _ROW_VALUE[row])
    return (_channel(r) << 16) | (_channel(g) << 8) | _channel(b)
