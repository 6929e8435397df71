/*
 * Fills a run of the program's cursor table from a fixed list of drawing names, storing each
 * loaded cursor at the first number plus its index in the list.
 */
#include "rsviewcursors.h"

#include "cursorres.h"

namespace rs {

const std::array<const char*, ViewCursorCount>& ViewCursorNames() {
    // Position decides the number, not the digits in a name: CURSOR_1795 sits at index 19 and
    // lands at 1778 + 19 = 1797. A name inserted or moved shifts the others.
    static const std::array<const char*, ViewCursorCount> names = {
        "CURSOR_ZOOMMENO",   "CURSOR_ZOOMPIU",     "CURSOR_CROCE",       "CURSOR_GOMMA",
        "CURSOR_MANO",       "CURSOR_PENNA",       "CURSOR_CROCE1",      "CURSOR_CROCE3",
        "CURSOR_MOVE2",      "CURSOR_MOVEY",       "CURSOR_MOVE1",       "CURSOR_MOVEX",
        "CURSOR_MOVE",       "CURSOR_CROCE3PLUS",  "CURSOR_CROCE3MINUS", "CURSOR_CROCE2",
        "CURSOR_CROCE2PLUS", "CURSOR_CROCE2MINUS", "CURSOR_CROSSCUR",    "CURSOR_1795",
        "CURSOR_1796",       "CURSOR_1797",        "CURSOR_1798",        "CURSOR_1799",
        "CURSOR_1800",       "CURSOR_1801",        "CURSOR_1802",        "CURSOR_ARROW",
        "CURSOR_1803",       "CURSOR_1805",        "CURSOR_1806",        "CURSOR_1807",
        "CURSOR_1808",       "CURSOR_ROT1",        "CURSOR_ROT2",        "CURSOR_ROT3",
        "CURSOR_ROT4",       "CURSOR_HANDFLAT",    "CURSOR_HANDGRAB",    "CURSOR_SLOPE",
    };
    return names;
}

int32_t LoadViewCursors() {
    int32_t loaded = 0;
    for (int32_t i = 0; i < ViewCursorCount; ++i) {
        HCURSOR c = LoadCursorResource(ViewCursorNames()[static_cast<size_t>(i)]);
        // Counted before the move below, which may leave c empty.
        loaded += c ? 1 : 0;
        SetScreenCursor(ViewCursorFirst + i, std::move(c));
    }
    return loaded;
}

} // namespace rs
