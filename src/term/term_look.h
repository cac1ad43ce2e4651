// The looks: the look rules (how each PC attribute is drawn on the loaded terminal) and the
// rendition sequences that take the terminal from one look to another, for the writer.
//
// Colour modes give 16 foregrounds (colours 8-15 on a 16-colour terminal, else bold),
// 8 backgrounds and blink; a direct-colour terminal gets the PC's own RGB colours (black as
// 1,1,1, since direct-colour entries read 0-7 as palette colours); mono follows the
// monochrome adapter's rules. Where blink is missing, a blinking cell is drawn in reverse
// video (standout where reverse is missing), or bold, or underlined when it is in reverse
// already. Rendition changes are joined into one sequence on ANSI terminals.
#pragma once

#include <cstdint>
#include <string>

#include "term/term_draw.h"

// Chooses the look rules for the loaded entry (after term_caps_load). mono: the monochrome
// adapter's rules (mode 7); colour: use the terminal's colours (ignored when mono or when the
// terminal has none).
void term_look_init(bool mono, bool colour);

// True when every cell follows the monochrome rules, in the terminal's own colours.
bool term_look_mono();

// The look a cell of this attribute is drawn in, worked out once per attribute.
const TermStyle& term_look_of(uint8_t attribute);

// Appends the plain rendition: sgr0, and the own colours (op) where sgr0 may leave colours set.
void term_look_reset(std::string& out);

// Appends what changes the terminal's rendition from a look (nullptr: unknown) to another: a
// reset first when something must be turned off, then each attribute and colour that differs.
void term_look_change(const TermStyle* from, const TermStyle& look, std::string& out);

// Forgets the look rules (tests).
void term_look_module_reset();
