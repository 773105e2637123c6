"""A look at a window's title bar from outside, in a look at the whole screen: the client area found by its black
(the game's first frames are black at the top), and the bar above it told from the desktop around it, for the
compositors that offer no way to ask where a window is and what frames it.
"""
from harness import WIDTH


def find_client_area(picture, width, height):
    """The top-left corner of the client area in a look at the monitor, while the game shows black at its top (as
    at its first frames, the picture still below): the first row whose run of exact black is `width` pixels,
    bordered by what is not (the title bar above it, the frame or the desktop beside it), and black down its left
    column for an eighth of `height` (the picture rising into the rest); None where there is none."""
    zero = bytes(3 * width)
    for y in range(picture.height - height + 1):
        row = picture.row(y)
        x = row.find(zero)
        while x != -1:
            if x % 3 == 0:
                left = x // 3
                before = left == 0 or row[x - 3:x] != b"\0\0\0"
                after = left + width >= picture.width or row[x + 3 * width:x + 3 * width + 3] != b"\0\0\0"
                above = y == 0 or picture.row(y - 1, left, left + width) != zero
                if before and after and above and all(picture.row(y + k, left, left + 1) == b"\0\0\0"
                                                      for k in range(0, height // 8)):
                    return left, y
                x = row.find(zero, x + 3 * width)
            else:
                x = row.find(zero, x + 1)
    return None


def bar_colour(picture, y, x0, x1):
    """The commonest colour of a row's pixels from x0 to x1, and those pixels."""
    row = picture.row(y, x0, x1)
    pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
    return max(set(pixels), key=pixels.count), pixels


def differs(a, b, by=40):
    """Whether two colours differ by more than `by` in their channels' sum."""
    return sum(abs(p - q) for p, q in zip(a, b)) > by


def title_bar_above(picture, background, origin, scale):
    """The bar right above a client area whose top-left corner is at origin in a look at the screen, background
    the look at it before the window came (or None): its colour, height in logical pixels, the pixels of glyphs
    in its middle third and of the close button in its last 48 logical pixels, and the longest run of rows of
    one colour in the 48 logical pixels above it (a second bar's); None where the row above the client area has
    the desktop's colour. Without a bar there, the desktop's own colour passes for one, with no glyphs in it."""
    left, top = origin
    right = left + WIDTH * scale
    if top < 2:
        return None
    # The bar's colour: the commonest of its row 4 logical pixels above the client area (a separator line
    # may lie between them), where the desktop had another.
    probe = top - 4 * scale
    colour, _ = bar_colour(picture, probe, left, right)
    if background and not differs(colour, bar_colour(background, probe, left, right)[0], 20):
        return None
    # Up to its top edge: a bar may shade from row to row (mutter's does), a step marks its edge.
    bar_top, shade = probe, colour
    while bar_top - 1 >= 0:
        above, _ = bar_colour(picture, bar_top - 1, left, right)
        if differs(above, shade, 12):
            break
        bar_top, shade = bar_top - 1, above
    height = top - bar_top
    glyphs = button = 0
    for y in range(bar_top, top):
        _, pixels = bar_colour(picture, y, left, right)
        middle = pixels[len(pixels) // 3:2 * len(pixels) // 3]
        glyphs += sum(differs(pixel, colour, 120) for pixel in middle)
        button += sum(differs(pixel, colour, 120) for pixel in pixels[-48 * scale:])
    # A bar is rows of mostly one colour; the desktop's gradient, shadowed or not, has no such rows (a frame's
    # edge may be one): the longest run of them is a second bar's height.
    second = run_length = 0
    for y in range(max(bar_top - 48 * scale, 0), bar_top):
        commonest, pixels = bar_colour(picture, y, left, right)
        run_length = run_length + 1 if pixels.count(commonest) > len(pixels) // 2 else 0
        second = max(second, run_length)
    return {"colour": colour.hex(), "height": height // scale, "top": bar_top,
            "caption glyphs": glyphs, "close button": button, "second bar rows": second}
