// The look rules and the rendition sequences. See term_look.h.
#include "term/term_look.h"

#include <cstring>

#include "term/term_caps.h"
#include "term/term_params.h"

namespace {

// The look rules of the loaded entry.
struct LookRules {
  bool mono = true;          // every cell by the monochrome rules, in the terminal's colours
  bool colours16 = false;    // bright foregrounds as colours 8-15
  bool direct = false;       // colours as 24-bit RGB values
  bool pc_order = false;     // colours through setf/setb, which count in the PC's order
  bool ansi_sgr = false;     // rendition changes may be joined into one ANSI sequence
  bool sgr0_resets = false;  // sgr0 resets colours too, the ANSI way
  TermStandIns stand_ins;    // what can stand in for blink on this terminal
};

// The module's state: the look rules, and each attribute's look once worked out (the looks and
// colour texts are read only where known and set).
struct LookState {
  LookRules rules;
  bool known[256] = {};
  TermStyle look[256];
  // By foreground and background, each ANSI colour's text where it was formatted here.
  char colour_text[2][16][48] = {};
};
LookState state;

// A capability's text, or nullptr.
const char* cap(TermCap c) {
  return term_caps_string(c);
}

// True when a text is one ANSI rendition sequence: ESC [ digits, ';' and ':' then m.
bool is_ansi_sgr(const char* text) {
  if (text == nullptr || text[0] != '\x1b' || text[1] != '[') return false;
  int i = 2;
  while ((text[i] >= '0' && text[i] <= '9') || text[i] == ';' || text[i] == ':') ++i;
  return text[i] == 'm' && text[i + 1] == '\0';
}

// True when sgr0 resets every attribute and colour the ANSI way (ESC [ m, ESC [ 0 m,
// ESC [ 0 ; ... m), so that ESC [ 0 may stand for it in a joined sequence.
bool sgr0_is_ansi_reset() {
  const char* sgr0 = cap(TermCap::Sgr0);
  if (sgr0 == nullptr) return false;
  return std::strstr(sgr0, "\x1b[m") != nullptr || std::strstr(sgr0, "\x1b[0m") != nullptr ||
         std::strstr(sgr0, "\x1b[0;") != nullptr;
}

// The look an attribute is drawn in.
TermStyle compute_look(uint8_t attribute) {
  TermStyle look = term_style(attribute, state.rules.mono, state.rules.colours16);
  if (state.rules.mono) {
    look.colour = false;
    look.fg = 7;
    look.bg = 0;
  }
  // Where blink is missing, another rendition the terminal has sets the cell apart.
  if (look.blink && !term_caps_has(TermCap::Blink))
    term_blink_stand_in(look, state.rules.stand_ins);
  return look;
}

// The colour parameter of an ANSI colour for setaf/setab (or setf/setb, or RGB).
int colour_value(int ansi) {
  const int pc = term_ansi_colour(ansi & 7) | (ansi & 8);  // the mapping is its own inverse
  if (state.rules.direct) {
    const int rgb = term_pc_rgb(pc);
    return rgb == 0 ? 0x010101 : rgb;  // 0-7 would be read as palette colours
  }
  return state.rules.pc_order ? pc : ansi;
}

// The sequence that sets a foreground or background colour: formatted here once per colour
// where term_params can, else by terminfo each time (a text may keep terminfo variables).
const char* colour_text(bool foreground, int ansi) {
  const TermCap c = state.rules.pc_order ? (foreground ? TermCap::Setf : TermCap::Setb)
                                         : (foreground ? TermCap::Setaf : TermCap::Setab);
  char* kept = state.colour_text[foreground ? 0 : 1][ansi & 15];
  if (kept[0] != '\0') return kept;
  const char* text = cap(c);
  if (text != nullptr &&
      term_params_format(text, colour_value(ansi), 0, kept, sizeof state.colour_text[0][0]) > 0)
    return kept;
  return term_caps_format(c, colour_value(ansi));
}

// The parts of a rendition change, each a terminfo text, in fixed storage (no allocation).
struct LookParts {
  char text[8][48] = {};
  int count = 0;
  // Keeps a text; a missing or overlong one is left out.
  void add(const char* more) {
    if (more == nullptr || std::strlen(more) >= sizeof text[0] || count >= 8) return;
    std::memcpy(text[count++], more, std::strlen(more) + 1);
  }
};

// The parts of a rendition change from one look to another.
LookParts look_parts(const TermStyle& from, const TermStyle& look) {
  LookParts parts;
  if (look.bold && !from.bold) parts.add(cap(TermCap::Bold));
  if (look.blink && !from.blink) parts.add(cap(TermCap::Blink));
  if (look.underline && !from.underline) parts.add(cap(TermCap::Smul));
  if (look.reverse && !from.reverse) parts.add(cap(TermCap::Rev));
  if (look.standout && !from.standout) parts.add(cap(TermCap::Smso));
  if (look.colour && (!from.colour || from.fg != look.fg)) parts.add(colour_text(true, look.fg));
  if (look.colour && (!from.colour || from.bg != look.bg)) parts.add(colour_text(false, look.bg));
  return parts;
}

// Appends the parts joined into one ANSI sequence, after ESC [ 0 for a reset (which resets
// as sgr0 does; the character set sgr0 may also select is never changed by this program).
void put_joined(const LookParts& parts, bool reset, std::string& out) {
  out += "\x1b[";
  bool first = true;
  if (reset && parts.count > 0) {
    out += '0';
    first = false;
  }
  for (int i = 0; i < parts.count; ++i) {
    if (!first) out += ';';
    first = false;
    const std::size_t length = std::strlen(parts.text[i]);
    out.append(parts.text[i] + 2, length - 3);  // between ESC [ and m
  }
  out += 'm';
}

}  // namespace

// Chooses the look rules for the loaded entry.
void term_look_init(bool mono, bool colour) {
  state.rules = LookRules{};
  std::memset(state.known, 0, sizeof state.known);
  for (auto& texts : state.colour_text) {
    for (char* text : texts) text[0] = '\0';
  }
  const bool ansi_colours = term_caps_has(TermCap::Setaf) && term_caps_has(TermCap::Setab);
  const bool pc_colours = term_caps_has(TermCap::Setf) && term_caps_has(TermCap::Setb);
  const bool has_colours = term_caps_number(TermCap::Colors) >= 8 && (ansi_colours || pc_colours);
  state.rules.mono = mono || !colour || !has_colours;
  state.rules.pc_order = !ansi_colours && pc_colours;
  state.rules.direct = !state.rules.mono && term_caps_direct_colour();
  state.rules.colours16 = state.rules.direct || term_caps_colours16();
  state.rules.sgr0_resets = sgr0_is_ansi_reset();
  state.rules.ansi_sgr = state.rules.sgr0_resets;
  const char* smso = cap(TermCap::Smso);
  const char* rev = cap(TermCap::Rev);
  state.rules.stand_ins.bold = term_caps_has(TermCap::Bold);
  state.rules.stand_ins.standout =
      smso != nullptr && (rev == nullptr || std::strcmp(smso, rev) != 0);
  state.rules.stand_ins.underline = term_caps_has(TermCap::Smul);
}

// True under the monochrome rules.
bool term_look_mono() {
  return state.rules.mono;
}

// The look of an attribute, worked out once.
const TermStyle& term_look_of(uint8_t attribute) {
  if (!state.known[attribute]) {
    state.look[attribute] = compute_look(attribute);
    state.known[attribute] = true;
  }
  return state.look[attribute];
}

// The plain rendition.
void term_look_reset(std::string& out) {
  if (const char* sgr0 = cap(TermCap::Sgr0)) out += sgr0;
  const char* op = cap(TermCap::Op);
  if (!state.rules.sgr0_resets && !state.rules.mono && op != nullptr) out += op;
}

// The change from one look to another; on an ANSI terminal as one sequence.
void term_look_change(const TermStyle* from, const TermStyle& look, std::string& out) {
  const bool reset = from == nullptr || (from->bold && !look.bold) ||
                     (from->blink && !look.blink) || (from->underline && !look.underline) ||
                     (from->reverse && !look.reverse) || (from->standout && !look.standout) ||
                     (from->colour && !look.colour);
  TermStyle was;
  was.colour = false;
  if (!reset) was = *from;
  const LookParts parts = look_parts(was, look);
  bool join = state.rules.ansi_sgr;
  for (int i = 0; i < parts.count && join; ++i) join = is_ansi_sgr(parts.text[i]);
  if (!join) {
    if (reset) term_look_reset(out);
    for (int i = 0; i < parts.count; ++i) out += parts.text[i];
  } else if (reset || parts.count > 0) {
    put_joined(parts, reset, out);
  }
}

// Forgets the look rules.
void term_look_module_reset() {
  state = LookState{};
}
