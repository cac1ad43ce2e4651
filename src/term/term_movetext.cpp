// The texts of the moves and the erase: the decimal forms read from the entry, else terminfo.
// See term_movetext.h.
#include "term/term_movetext.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The capabilities with a count or position, each with a form.
constexpr TermCap FORM_CAPS[] = {TermCap::Cuf, TermCap::Cub, TermCap::Cud, TermCap::Cuu,
                                 TermCap::Hpa, TermCap::Vpa, TermCap::Ech, TermCap::Cup};
constexpr int FORM_COUNT = sizeof FORM_CAPS / sizeof FORM_CAPS[0];

// A capability's text as fixed parts around up to two decimal numbers, each a parameter plus
// an offset (%i: one), read from the capability's own text, so that it holds for every value.
struct Form {
  bool absent = true;     // the entry lacks the capability
  bool decimal = false;   // the text is parts and decimal numbers; else terminfo formats it
  int numbers = 0;        // how many numbers the text shows (0-2)
  int param[2] = {};      // the parameter each number shows (0: p1, 1: p2)
  int offset[2] = {};     // added to it
  char part[3][32] = {};  // before the first number, between, after the last
  int part_length[3] = {};
  int fixed_length = 0;  // of all parts
};

// The module's state: the loaded entry's forms.
struct MovetextState {
  Form forms[FORM_COUNT];
  bool by_terminfo = false;  // tests: every text from terminfo
};
MovetextState state;

// The place of each capability in FORM_CAPS, or -1.
constexpr auto FORM_INDEX = [] {
  std::array<int8_t, static_cast<std::size_t>(TermCap::Count)> index{};
  index.fill(-1);
  for (int i = 0; i < FORM_COUNT; ++i)
    index[static_cast<std::size_t>(FORM_CAPS[i])] = static_cast<int8_t>(i);
  return index;
}();

// The place of a capability in FORM_CAPS, or -1.
int form_index(TermCap cap) {
  const auto i = static_cast<std::size_t>(cap);
  return i < FORM_INDEX.size() ? FORM_INDEX[i] : -1;
}

// Appends a character to the form's current part; false when it does not fit.
bool add_char(Form& form, char c) {
  int& length = form.part_length[form.numbers];
  if (length + 1 >= static_cast<int>(sizeof form.part[0])) return false;
  form.part[form.numbers][length++] = c;
  ++form.fixed_length;
  return true;
}

// Reads a capability's text as parts and %p1%d / %p2%d numbers, with %% for a percent sign
// and at most one %i ahead of the numbers; false for any other form, which terminfo formats.
bool read_form(const char* text, Form& form) {
  int offset = 0;
  for (std::size_t i = 0; text[i] != '\0';) {
    if (text[i] != '%' || text[i + 1] == '%') {
      if (!add_char(form, text[i])) return false;
      i += text[i] == '%' ? 2 : 1;
    } else if (text[i + 1] == 'i' && offset == 0 && form.numbers == 0) {
      offset = 1;
      i += 2;
    } else if (text[i + 1] == 'p' && (text[i + 2] == '1' || text[i + 2] == '2') &&
               text[i + 3] == '%' && text[i + 4] == 'd' && form.numbers < 2) {
      form.param[form.numbers] = text[i + 2] - '1';
      form.offset[form.numbers] = offset;
      ++form.numbers;
      i += 5;
    } else {
      return false;
    }
  }
  return true;
}

// The form of one capability of the loaded entry.
Form form_of(TermCap cap) {
  Form form;
  const char* text = term_caps_string(cap);
  if (text == nullptr) return form;
  form.absent = false;
  Form read = form;
  if (read_form(text, read)) {
    form = read;
    form.decimal = true;
  }
  return form;
}

// The number of characters of a value in decimal.
int decimal_length(int value) {
  if (value >= 0 && value < 1000) return value < 10 ? 1 : (value < 100 ? 2 : 3);
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int length = value < 0 ? 2 : 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++length;
  }
  return length;
}

// Writes a value in decimal at out[length], room allowing; false when it does not fit.
bool put_decimal(char* out, std::size_t room, std::size_t& length, int value) {
  const int count = decimal_length(value);
  if (length + static_cast<std::size_t>(count) >= room) return false;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  if (value < 0) out[length] = '-';
  for (int i = count - 1; i >= (value < 0 ? 1 : 0); --i) {
    out[length + static_cast<std::size_t>(i)] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  length += static_cast<std::size_t>(count);
  return true;
}

// Writes a part at out[length], room allowing; false when it does not fit.
bool put_part(const Form& form, int index, char* out, std::size_t room, std::size_t& length) {
  const auto count = static_cast<std::size_t>(form.part_length[index]);
  if (length + count >= room) return false;
  for (std::size_t i = 0; i < count; ++i) out[length + i] = form.part[index][i];  // a few bytes
  length += count;
  return true;
}

// Writes a number of 0-999 in decimal at out; returns the characters written.
std::size_t put_small(char* out, int value) {
  if (value < 10) {
    out[0] = static_cast<char>('0' + value);
    return 1;
  }
  if (value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return 2;
  }
  out[0] = static_cast<char>('0' + value / 100);
  out[1] = static_cast<char>('0' + value / 10 % 10);
  out[2] = static_cast<char>('0' + value % 10);
  return 3;
}

// The text of a decimal form whose numbers have at most three digits, where out has room for
// it and for a whole part copied past its end; the length, or -1 (then put_form builds it).
int put_form_small(const Form& form, const int p[2], char* out, std::size_t room) {
  const std::size_t most = static_cast<std::size_t>(form.fixed_length + 3 * form.numbers) + 1;
  if (room < most + sizeof form.part[0]) return -1;
  int value[2] = {};
  for (int i = 0; i < form.numbers; ++i) {
    value[i] = p[form.param[i]] + form.offset[i];
    if (value[i] < 0 || value[i] > 999) return -1;
  }
  std::memcpy(out, form.part[0], sizeof form.part[0]);
  std::size_t length = static_cast<std::size_t>(form.part_length[0]);
  for (int i = 0; i < form.numbers; ++i) {
    length += put_small(out + length, value[i]);
    std::memcpy(out + length, form.part[i + 1], sizeof form.part[0]);
    length += static_cast<std::size_t>(form.part_length[i + 1]);
  }
  out[length] = '\0';
  return static_cast<int>(length);
}

// The text of a decimal form into out; its length, or -1 when it does not fit.
int put_form(const Form& form, const int p[2], char* out, std::size_t room) {
  const int small = put_form_small(form, p, out, room);
  if (small >= 0) return small;
  std::size_t length = 0;
  bool fits = room > 0 && put_part(form, 0, out, room, length);
  for (int i = 0; i < form.numbers && fits; ++i) {
    fits = put_decimal(out, room, length, p[form.param[i]] + form.offset[i]) &&
           put_part(form, i + 1, out, room, length);
  }
  if (!fits) {
    if (room > 0) out[0] = '\0';
    return -1;
  }
  out[length] = '\0';
  return static_cast<int>(length);
}

// The form of a capability when it is decimal and in use, else nullptr (terminfo formats it).
const Form* decimal_form(TermCap cap) {
  const int index = form_index(cap);
  if (index < 0 || state.by_terminfo || !state.forms[index].decimal) return nullptr;
  return &state.forms[index];
}

// True when the entry is known to lack the capability, with no need to ask terminfo.
bool known_absent(TermCap cap) {
  const int index = form_index(cap);
  return index >= 0 && !state.by_terminfo && state.forms[index].absent;
}

// The length of a text terminfo formats, -1 when the entry lacks the capability.
[[gnu::noinline]] int formatted_length(TermCap cap, int p1, int p2) {
  if (known_absent(cap)) return -1;
  const char* text = term_caps_format(cap, p1, p2);
  return text != nullptr ? static_cast<int>(std::strlen(text)) : -1;
}

}  // namespace

// Reads the forms of the loaded entry.
void term_movetext_init() {
  for (int i = 0; i < FORM_COUNT; ++i) state.forms[i] = form_of(FORM_CAPS[i]);
}

// The length of a capability's text.
int term_movetext_length(TermCap cap, int p1, int p2) {
  const Form* form = decimal_form(cap);
  if (form == nullptr) return formatted_length(cap, p1, p2);
  int length = form->fixed_length;
  if (form->numbers > 0) length += decimal_length((form->param[0] ? p2 : p1) + form->offset[0]);
  if (form->numbers > 1) length += decimal_length((form->param[1] ? p2 : p1) + form->offset[1]);
  return length;
}

// The least length of a capability's text: its fixed parts and a digit for each number.
int term_movetext_least_length(TermCap cap) {
  if (known_absent(cap)) return -1;
  const Form* form = decimal_form(cap);
  return form != nullptr ? form->fixed_length + form->numbers : 0;
}

// The lengths along a row, each asked for once.
int TermRowLengths::count() {
  if (count_ == ASK) {
    const bool right = to_ > from_;
    count_ = term_movetext_length(right ? TermCap::Cuf : TermCap::Cub,
                                  right ? to_ - from_ : from_ - to_);
  }
  return count_;
}
int TermRowLengths::column() {
  if (column_ == ASK) column_ = term_movetext_length(TermCap::Hpa, to_);
  return column_;
}
int TermRowLengths::from_first() {
  if (from_first_ == ASK) {
    from_first_ = to_ <= 0 ? -1 : (from_ == 0 ? count() : term_movetext_length(TermCap::Cuf, to_));
  }
  return from_first_;
}

// A capability's text into the caller's buffer.
int term_movetext_text(TermCap cap, int p1, int p2, char* out, std::size_t room) {
  if (const Form* form = decimal_form(cap)) {
    const int p[2] = {p1, p2};
    return put_form(*form, p, out, room);
  }
  const char* text = known_absent(cap) ? nullptr : term_caps_format(cap, p1, p2);
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (text == nullptr || length >= room) {
    if (room > 0) out[0] = '\0';
    return -1;
  }
  std::memcpy(out, text, length + 1);
  return static_cast<int>(length);
}

// Tests: every length and text from terminfo.
void term_movetext_by_terminfo(bool on) {
  state.by_terminfo = on;
}

// Forgets the forms.
void term_movetext_module_reset() {
  state = MovetextState{};
}
