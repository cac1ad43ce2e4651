// The common part of terminfo's parameter language, evaluated here. See term_params.h.
#include "term/term_params.h"

#include <climits>

namespace {

// One evaluation: the text, the parameters, the stack and the output.
struct Eval {
  const char* text = "";
  std::size_t at = 0;  // the next byte of text
  long long param[2] = {};
  bool incremented = false;
  long long stack[16] = {};
  int depth = 0;
  char* out = nullptr;
  std::size_t room = 0;
  std::size_t length = 0;
  bool failed = false;  // a part left to terminfo, or no room

  void push(long long value) {
    if (depth == static_cast<int>(sizeof stack / sizeof stack[0]) || value < INT_MIN ||
        value > INT_MAX) {
      failed = true;
      return;
    }
    stack[depth++] = value;
  }
  long long pop() {
    if (depth == 0) {
      failed = true;
      return 0;
    }
    return stack[--depth];
  }
  void put(char c) {
    if (length + 1 >= room) {
      failed = true;
      return;
    }
    out[length++] = c;
  }
};

// Writes a number in decimal.
void put_decimal(Eval& e, long long value) {
  char digits[24];
  int count = 0;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) e.put('-');
  while (count > 0) e.put(digits[--count]);
}

// Skips from after a %t whose test failed to after the %e or %; that ends its part (else), or
// from after a %e to after the %; (end): nested conditionals are passed over whole.
void skip_part(Eval& e, bool to_else) {
  int level = 0;
  while (e.text[e.at] != '\0') {
    if (e.text[e.at] != '%') {
      ++e.at;
      continue;
    }
    const char c = e.text[e.at + 1];
    if (c == '\0') break;
    e.at += 2;
    if (c == '?') {
      ++level;
    } else if (c == ';') {
      if (level-- == 0) return;
    } else if (c == 'e' && level == 0 && to_else) {
      return;
    } else if (c == '\'') {
      if (e.text[e.at] == '\0' || e.text[e.at + 1] != '\'') break;
      e.at += 2;
    } else if (c == '{') {
      while (e.text[e.at] != '\0' && e.text[e.at] != '}') ++e.at;
      if (e.text[e.at] == '\0') break;
      ++e.at;
    }
  }
  e.failed = true;  // a conditional left open
}

// Applies a binary operator to the two values on top of the stack; false for another code.
bool binary(Eval& e, char op) {
  const char* const OPERATORS = "+-*/m&|^=<>AO";
  const char* known = OPERATORS;
  while (*known != '\0' && *known != op) ++known;
  if (*known == '\0') return false;
  const long long b = e.pop();
  const long long a = e.pop();
  if ((op == '/' || op == 'm') && b == 0) e.failed = true;  // terminfo's own answer
  if (e.failed) return true;
  switch (op) {
    case '+':
      e.push(a + b);
      break;
    case '-':
      e.push(a - b);
      break;
    case '*':
      e.push(a * b);
      break;
    case '/':
      e.push(a / b);
      break;
    case 'm':
      e.push(a % b);
      break;
    case '&':
      e.push(a & b);
      break;
    case '|':
      e.push(a | b);
      break;
    case '^':
      e.push(a ^ b);
      break;
    case '=':
      e.push(a == b);
      break;
    case '<':
      e.push(a < b);
      break;
    case '>':
      e.push(a > b);
      break;
    case 'A':
      e.push(a != 0 && b != 0);
      break;
    default:
      e.push(a != 0 || b != 0);
      break;  // 'O'
  }
  return true;
}

// Pushes a constant: %{digits} or %'c'; at is after the brace or the quote.
void constant(Eval& e, char kind) {
  if (kind == '\'') {
    if (e.text[e.at] == '\0' || e.text[e.at + 1] != '\'') {
      e.failed = true;
      return;
    }
    e.push(static_cast<unsigned char>(e.text[e.at]));
    e.at += 2;
    return;
  }
  long long value = 0;
  int digits = 0;
  while (e.text[e.at] >= '0' && e.text[e.at] <= '9' && digits < 10) {
    value = value * 10 + (e.text[e.at++] - '0');
    ++digits;
  }
  if (digits == 0 || e.text[e.at] != '}') {
    e.failed = true;
    return;
  }
  ++e.at;
  e.push(value);
}

// Runs one % code; at is after it.
void code(Eval& e, char c) {
  if (binary(e, c)) return;
  switch (c) {
    case '%':
      e.put('%');
      break;
    case 'd':
      put_decimal(e, e.pop());
      break;
    case 'p':
      if (e.text[e.at] != '1' && e.text[e.at] != '2') {
        e.failed = true;  // a third parameter or more: terminfo reads them
        break;
      }
      e.push(e.param[e.text[e.at++] - '1']);
      break;
    case '{':
    case '\'':
      constant(e, c);
      break;
    case 'i':
      if (e.incremented) e.failed = true;  // terminfo's rule for a second one
      e.incremented = true;
      ++e.param[0];
      ++e.param[1];
      break;
    case '!':
      e.push(e.pop() == 0);
      break;
    case '~':
      e.push(~e.pop());
      break;
    case '?':
    case ';':
      break;
    case 't':
      if (e.pop() == 0 && !e.failed) skip_part(e, true);
      break;
    case 'e':
      skip_part(e, false);
      break;
    default:
      e.failed = true;
      break;  // %c %s %l %P %g, widths and other bases
  }
}

}  // namespace

// Evaluates the text, or declines.
int term_params_format(const char* text, int p1, int p2, char* out, std::size_t room) {
  if (room == 0) return -1;
  Eval e;
  e.text = text;
  e.param[0] = p1;
  e.param[1] = p2;
  e.out = out;
  e.room = room;
  while (text[e.at] != '\0' && !e.failed) {
    const char c = text[e.at++];
    if (c != '%') {
      e.put(c);
    } else if (text[e.at] == '\0') {
      e.failed = true;
    } else {
      code(e, text[e.at++]);
    }
  }
  if (e.failed) {
    out[0] = '\0';
    return -1;
  }
  out[e.length] = '\0';
  return static_cast<int>(e.length);
}
