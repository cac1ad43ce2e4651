// The typed field editors on the scripted PC: numbers typed into int, long and real fields
// against the value stored and the field drawn afterwards; ESC; values wider than their field;
// reals beyond range; the yes/no and male/female keys; the pickers; the little-endian access
// helpers. Positions in the checks are 1-based screen columns and rows.
#include "form/fld_typed.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "support/fixture.h"

namespace {

constexpr uint8_t ENTRY_ATTR = 0x1E;  // attribute in force when an editor starts
constexpr uint8_t FIELD_COLOUR = 0x70;
constexpr int COL = 10;  // the field's first cell on screen (window = whole screen)
constexpr int ROW = 5;

// A fresh PC with every module below the application reset and the entry attribute set.
struct TypedEditor : ::testing::Test {
  ScriptedHost host;
  void SetUp() override {
    reset_console_modules();
    reset_form_modules();
    con_set_attribute(ENTRY_ATTR);
  }
  // Text of n screen cells from the field's first cell.
  std::string shown(int n) const { return host.row_text(ROW).substr(COL - 1, n); }
  // True when the n cells from the field's first cell all have attribute attr.
  bool drawn_in(int n, uint8_t attr) const {
    for (int col = COL; col < COL + n; ++col) {
      if (host.attr_at(col, ROW) != attr) return false;
    }
    return true;
  }
};

// Runs editor on value at the field's first cell; returns its key, or -999 when it stalled.
template <typename Editor>
KeyCode run_at_field(ScriptedHost& host, Editor editor) {
  KeyCode result = -999;
  con_goto(COL, ROW);
  const auto out = host.run([&] { result = editor(); });
  EXPECT_FALSE(out.stalled);
  return result;
}

// Clears the field and types text, then Enter.
void retype(ScriptedHost& host, const char* text) {
  host.key(KW_CTRL_Y);
  host.type(text);
  host.key(KW_ENTER);
}

TEST_F(TypedEditor, IntTextsAndWhatTheyStore) {
  const struct {
    const char* text;
    int16_t stored;
  } cases[] = {
      {"12", 12}, {" 12", 12}, {"+12", 12}, {"-7", -7},      {"12abc", 12},     {"12 3", 12},
      {"", 0},    {"   ", 0},  {"abc", 0},  {"70000", 4464}, {"40000", -25536}, {"-32768", -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int16_t value = 5;
    retype(host, c.text);
    const KeyCode key =
        run_at_field(host, [&] { return fld_edit_int(&value, 6, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(key, KEY_ENTER);
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(shown(6),
              std::string(6 - std::to_string(c.stored).size(), ' ') + std::to_string(c.stored));
    EXPECT_TRUE(drawn_in(6, ENTRY_ATTR));
    EXPECT_EQ(host.cursor_col(), COL);
    EXPECT_EQ(host.cursor_row(), ROW);
  }
}

TEST_F(TypedEditor, IntFieldStartsRightAlignedAndEscKeepsTheValue) {
  int16_t value = 5;
  std::string at_start;
  uint8_t start_attr = 0;
  host.on_wait([&] {
    if (at_start.empty()) at_start = shown(3), start_attr = host.attr_at(COL, ROW);
  });
  host.type("99");
  host.key(KW_ESC);
  const KeyCode key =
      run_at_field(host, [&] { return fld_edit_int(&value, 3, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(at_start, "  5");
  EXPECT_EQ(start_attr, FIELD_COLOUR);
  EXPECT_EQ(key, KEY_ESC);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(shown(3), "  5");
  EXPECT_TRUE(drawn_in(3, ENTRY_ATTR));
}

TEST_F(TypedEditor, NumericEditorsPassOnTheEndingKeyAndStoreOnIt) {
  struct Case {
    uint16_t key;
    KeyCode result;
  };
  // clang-format off
  const Case cases[] = {
      {KW_DOWN, KEY_DOWN},
      {KW_UP,   KEY_UP},
      {KW_PGDN, KEY_PGDN},
      {kw_f(1), KEY_F1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    int32_t value = 1;
    host.key(KW_CTRL_Y);
    host.type("77");
    host.key(c.key);
    const KeyCode key =
        run_at_field(host, [&] { return fld_edit_long(&value, 5, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(key, c.result);
    EXPECT_EQ(value, 77);
  }
}

TEST_F(TypedEditor, LongWrapsAtThirtyTwoBits) {
  const struct {
    const char* text;
    int32_t stored;
  } cases[] = {{"2147483648", std::numeric_limits<int32_t>::min()}, {"-5", -5}, {"4294967297", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = 0;
    retype(host, c.text);
    EXPECT_EQ(run_at_field(host, [&] { return fld_edit_long(&value, 12, FIELD_COLOUR, 1, 0); }),
              KEY_ENTER);
    EXPECT_EQ(value, c.stored);
  }
}

TEST_F(TypedEditor, FloatShowsTwoDecimalsAndStoresWhatItShows) {
  struct Case {
    uint16_t key;
    KeyCode result;
    float stored;
  };
  // clang-format off
  const Case cases[] = {
      {KW_ENTER, KEY_ENTER, 1.23f},
      {KW_DOWN,  KEY_DOWN,  1.23f},
      {KW_ESC,   KEY_ESC,   1.234f},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    float value = 1.234f;
    std::string at_start;
    host.on_wait([&] { at_start = shown(6); });
    host.key(c.key);
    EXPECT_EQ(run_at_field(host, [&] { return fld_edit_float(&value, 6, FIELD_COLOUR, 1, 0); }),
              c.result);
    EXPECT_EQ(at_start, "  1.23");
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(shown(6), "  1.23");
    EXPECT_TRUE(drawn_in(6, ENTRY_ATTR));
  }
}

TEST_F(TypedEditor, DoubleTextsAndWhatTheyStore) {
  const struct {
    const char* text;
    double stored;
    const char* drawn;
  } cases[] = {{"3,5", 3.0, "    3.00"},
               {"2.5e1", 25.0, "   25.00"},
               {"-.5", -0.5, "   -0.50"},
               {"x", 0.0, "    0.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 9.0;
    retype(host, c.text);
    EXPECT_EQ(run_at_field(host, [&] { return fld_edit_double(&value, 8, FIELD_COLOUR, 1, 0); }),
              KEY_ENTER);
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(shown(8), c.drawn);
    EXPECT_TRUE(drawn_in(8, ENTRY_ATTR));
  }
}

// Texts typed into a real field and the number they store: an optional sign, digits with an
// optional point, an optional exponent, and nothing else; a text without a number gives 0.
TEST_F(TypedEditor, RealTextsFollowTheDecimalGrammarOnly) {
  struct Case {
    const char* text;
    double stored;
  };
  // clang-format off
  const Case cases[] = {
      {"0x10",     0.0},   // hexadecimal: the 0 before the x
      {"0x1p4",    0.0},
      {"inf",      0.0},
      {"-inf",     0.0},
      {"infinity", 0.0},
      {"nan",      0.0},
      {"12",       12.0},
      {"+12",      12.0},
      {"-7.25",    -7.25},
      {"  3.5",    3.5},
      {"\t7",      7.0},
      {"1e2",      100.0},
      {"1E2",      100.0},
      {"2.5e-1",   0.25},
      {"-1e+1",    -10.0},
      {"1e",       1.0},   // an exponent without digits is not read
      {"1e+",      1.0},
      {"1ex",      1.0},
      {".5",       0.5},
      {"5.",       5.0},
      {"-.5",      -0.5},
      {"-",        0.0},
      {"+",        0.0},
      {".",        0.0},
      {"-.e1",     0.0},
      {"e5",       0.0},
      {"",         0.0},
      {"   ",      0.0},
      {"3,5",      3.0},
      {"1.5.2",    1.5},
      {"12abc",    12.0},
      {"1 2",      1.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
    char drawn[32];
    std::snprintf(drawn, sizeof drawn, "%12.2f", c.stored);
    double d = 9.0;
    retype(host, c.text);
    run_at_field(host, [&] { return fld_edit_double(&d, 12, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(d, c.stored);
    EXPECT_EQ(shown(12), drawn);
    float f = 9.0f;
    retype(host, c.text);
    run_at_field(host, [&] { return fld_edit_float(&f, 12, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(f, static_cast<float>(c.stored));
    EXPECT_EQ(shown(12), drawn);
  }
}

TEST_F(TypedEditor, RealsBeyondRangeStoreTheLargestFiniteValue) {
  const struct {
    const char* text;
    float as_float;
    double as_double;
  } cases[] = {{"1e39", FLT_MAX, 1e39},
               {"-1e39", -FLT_MAX, -1e39},
               {"1e999", FLT_MAX, DBL_MAX},
               {"-1e999", -FLT_MAX, -DBL_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float f = 0;
    retype(host, c.text);
    run_at_field(host, [&] { return fld_edit_float(&f, 8, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(f, c.as_float);
    double d = 0;
    retype(host, c.text);
    run_at_field(host, [&] { return fld_edit_double(&d, 8, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(d, c.as_double);
  }
}

// An infinity or NaN passed through with Down stays as it was; one retyped takes the text.
TEST_F(TypedEditor, RealsThatAreNotFiniteAreKeptWhenPassedThrough) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double value;
    const char* typed;  // nullptr: left untouched
    double stored;      // NaN: the NaN kept
  } cases[] = {{"+inf", inf, nullptr, inf},
               {"-inf", -inf, nullptr, -inf},
               {"NaN", nan, nullptr, nan},
               {"+inf retyped", inf, "5", 5.0},
               {"NaN retyped", nan, "-2", -2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto enter = [&] {
      if (c.typed != nullptr) {
        host.key(KW_CTRL_Y);
        host.type(c.typed);
      }
      host.key(KW_DOWN);
    };
    float f = static_cast<float>(c.value);
    enter();
    EXPECT_EQ(run_at_field(host, [&] { return fld_edit_float(&f, 12, FIELD_COLOUR, 1, 0); }),
              KEY_DOWN);
    double d = c.value;
    enter();
    EXPECT_EQ(run_at_field(host, [&] { return fld_edit_double(&d, 12, FIELD_COLOUR, 1, 0); }),
              KEY_DOWN);
    if (std::isnan(c.stored)) {
      EXPECT_TRUE(std::isnan(f));
      EXPECT_TRUE(std::isnan(d));
    } else {
      EXPECT_EQ(f, static_cast<float>(c.stored));
      EXPECT_EQ(d, c.stored);
    }
  }
}

TEST_F(TypedEditor, ValueWiderThanItsFieldIsEditedWholeAndKept) {
  // Each value's text is wider than the field, or than the work buffer: leaving the field
  // with Enter keeps the value, and the field shows the whole text.
  int16_t i = 1234;
  host.key(KW_ENTER);
  run_at_field(host, [&] { return fld_edit_int(&i, 3, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(i, 1234);
  EXPECT_EQ(shown(5), "1234 ");

  double d = 12345.678;
  host.key(KW_ENTER);
  run_at_field(host, [&] { return fld_edit_double(&d, 6, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(d, 12345.68);
  EXPECT_EQ(shown(9), "12345.68 ");

  const double huge_values[] = {1e300, -DBL_MAX, 1.2345678901234567e41};
  for (const double v : huge_values) {
    SCOPED_TRACE(v);
    double value = v;
    host.key(KW_ENTER);
    run_at_field(host, [&] { return fld_edit_double(&value, 10, FIELD_COLOUR, 1, 0); });
    EXPECT_EQ(value, v);
  }
  float f = FLT_MAX;
  host.key(KW_ENTER);
  run_at_field(host, [&] { return fld_edit_float(&f, 6, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(f, FLT_MAX);
  EXPECT_EQ(shown(14), "3.40282347e+38");
}

TEST_F(TypedEditor, NumericFieldThatDoesNotFitReturnsZero) {
  int16_t value = 5;
  con_goto(78, 25);  // rows of three cells, and no row below for the rest
  KeyCode key = -999;
  host.run([&] { key = fld_edit_int(&value, 6, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(key, 0);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(host.waits(), 0);
}

// One key script for a word editor: the keys, the result and the flag left.
struct FlagCase {
  std::vector<uint16_t> keys;
  KeyCode result;
  int16_t stored;
};

TEST_F(TypedEditor, YesNoKeys) {
  const struct {
    int16_t exit_on_extended;
    int16_t fkey_count;
    FlagCase flag;
  } cases[] = {
      // clang-format off
      {1, 0, {{kw_char('j')},                                   KEY_ENTER, 1}},
      {1, 0, {{kw_char('J')},                                   KEY_ENTER, 1}},
      {1, 0, {{kw_char('n')},                                   KEY_ENTER, 0}},
      {1, 0, {{KW_ENTER},                                       KEY_ENTER, 0}},
      {1, 0, {{KW_ESC},                                         KEY_ESC,   0}},
      {1, 0, {{KW_UP},                                          KEY_UP,    0}},
      {1, 0, {{KW_LEFT},                                        KEY_LEFT,  0}},
      {1, 0, {{kw_f(1)},                                        KEY_F1,    0}},
      {1, 0, {{kw_char('x'), kw_char('5'), KW_SPACE, KW_ESC},   KEY_ESC,   0}},
      {0, 2, {{KW_UP, KW_LEFT, KW_ESC},                         KEY_ESC,   0}},
      {0, 2, {{kw_f(2)},                                        KEY_F2,    0}},
      {0, 2, {{kw_f(3), kw_char('j')},                          KEY_ENTER, 1}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.exit_on_extended << "/" << c.fkey_count << " key " << c.flag.keys.front());
    int16_t value = 0;
    for (const uint16_t k : c.flag.keys) host.key(k);
    const KeyCode key = run_at_field(host, [&] {
      return fld_edit_yes_no(&value, FIELD_COLOUR, c.exit_on_extended, c.fkey_count);
    });
    EXPECT_EQ(key, c.flag.result);
    EXPECT_EQ(value, c.flag.stored);
    EXPECT_EQ(host.pending(), 0u);
    EXPECT_EQ(shown(3), c.flag.stored != 0 ? "Ja " : "Nei");
    EXPECT_TRUE(drawn_in(3, ENTRY_ATTR));
    EXPECT_EQ(host.cursor_col(), COL);
    EXPECT_FALSE(host.cursor_visible());
  }
}

// A pasted letter is no answer: a paste never ends a field. One bell per paste.
TEST_F(TypedEditor, PickersTakeNoPastedAnswer) {
  int16_t value = 0;
  host.paste("jJ", 1);
  host.paste("k", 2);
  host.key(kw_char('j'));
  const KeyCode key =
      run_at_field(host, [&] { return fld_edit_yes_no(&value, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(key, KEY_ENTER);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(host.bells(), 2);
  EXPECT_EQ(host.pending(), 0u);

  host.paste("M", 3);
  host.key(kw_char('k'));
  EXPECT_EQ(run_at_field(host, [] { return fld_pick_male_female_plain(1, 0); }), 'K');
  EXPECT_EQ(host.bells(), 3);
}

TEST_F(TypedEditor, YesNoStoresOneForAnyNonZeroFlagLeftWithEnter) {
  uint8_t record[3] = {0xAA, 7, 0};  // the flag at an odd offset
  host.key(KW_ENTER);
  EXPECT_EQ(run_at_field(host, [&] { return fld_edit_yes_no(record + 1, FIELD_COLOUR, 1, 0); }),
            KEY_ENTER);
  EXPECT_EQ(record[0], 0xAA);
  EXPECT_EQ(record[1], 1);
  EXPECT_EQ(record[2], 0);
  EXPECT_EQ(shown(3), "Ja ");
}

TEST_F(TypedEditor, MaleFemaleRedrawsTheOtherWord) {
  int16_t value = 1;
  std::string at_start;
  uint8_t start_attr = 0;
  host.on_wait([&] { at_start = shown(6), start_attr = host.attr_at(COL, ROW); });
  host.keys({kw_char('j'), kw_char('k')});
  const KeyCode key =
      run_at_field(host, [&] { return fld_edit_male_female(&value, FIELD_COLOUR, 1, 0); });
  EXPECT_EQ(at_start, "Mann  ");
  EXPECT_EQ(start_attr, FIELD_COLOUR);
  EXPECT_EQ(key, KEY_ENTER);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(shown(6), "Kvinne");
  EXPECT_TRUE(drawn_in(6, ENTRY_ATTR));
}

TEST_F(TypedEditor, PickerWithAnotherCurrentDrawsNothingFirst) {
  con_goto(COL, ROW);
  con_print("abc");
  std::string at_start;
  host.on_wait([&] { at_start = shown(3); });
  host.key(KW_ENTER);
  const KeyCode key = run_at_field(host, [] { return fld_pick_yes_no(1, 0, 'X'); });
  EXPECT_EQ(at_start, "abc");
  EXPECT_EQ(key, 'X');
  EXPECT_EQ(shown(3), "abc");
}

TEST_F(TypedEditor, MaleFemalePickerOnItsOwn) {
  struct Case {
    int16_t exit_on_extended;
    int16_t fkey_count;
    KeyCode current;
    std::vector<uint16_t> keys;
    KeyCode result;
    const char* at_start;  // the field while the first key is awaited
    const char* drawn;     // the field afterwards
    int cursor_col;        // behind the word when a letter ended the picker
  };
  // clang-format off
  const Case cases[] = {
      {1, 0, 'M', {kw_char('k')},                    'K',      "Mann  ", "Kvinne", COL + 6},
      {1, 0, 'K', {kw_char('m')},                    'M',      "Kvinne", "Mann  ", COL + 6},
      {1, 0, 'K', {KW_ENTER},                        'K',      "Kvinne", "Kvinne", COL + 6},
      {1, 0, 'M', {kw_char('j'), KW_SPACE, KW_ESC},  KEY_ESC,  "Mann  ", "Mann  ", COL},
      {1, 0, 'M', {KW_UP},                           KEY_UP,   "Mann  ", "Mann  ", COL},
      {0, 2, 'M', {KW_UP, kw_f(3), kw_f(2)},         KEY_F2,   "Mann  ", "Mann  ", COL},
      {1, 0, 'X', {KW_ENTER},                        'X',      "......", "......", COL},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "current " << static_cast<char>(c.current) << " result " << c.result);
    con_goto(COL, ROW);
    con_print("......");
    std::string at_start;
    host.on_wait([&] {
      if (at_start.empty()) at_start = shown(6);
    });
    for (const uint16_t k : c.keys) host.key(k);
    const KeyCode key = run_at_field(
        host, [&] { return fld_pick_male_female(c.exit_on_extended, c.fkey_count, c.current); });
    host.on_wait(nullptr);
    EXPECT_EQ(key, c.result);
    EXPECT_EQ(at_start, c.at_start);
    EXPECT_EQ(shown(6), c.drawn);
    EXPECT_EQ(host.pending(), 0u);
    EXPECT_EQ(host.cursor_col(), c.cursor_col);
    EXPECT_FALSE(host.cursor_visible());
  }
}

TEST_F(TypedEditor, PlainMaleFemalePicker) {
  const struct {
    int16_t exit_on_extended;
    std::vector<uint16_t> keys;
    KeyCode result;
    const char* drawn;
    int cursor_col;
  } cases[] = {
      // clang-format off
      {0, {KW_ENTER, KW_UP, kw_char('m')}, 'M',       "Mann  ", COL + 6},
      {0, {kw_char('k')},                  'K',       "Kvinne", COL + 6},
      {1, {KW_ENTER},                      KEY_ENTER, "      ", COL},
      {1, {KW_UP},                         KEY_UP,    "      ", COL},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    con_goto(COL, ROW);
    con_print("      ");
    for (const uint16_t k : c.keys) host.key(k);
    const KeyCode key =
        run_at_field(host, [&] { return fld_pick_male_female_plain(c.exit_on_extended, 0); });
    EXPECT_EQ(key, c.result);
    EXPECT_EQ(shown(6), c.drawn);
    EXPECT_EQ(host.cursor_col(), c.cursor_col);
    EXPECT_FALSE(host.cursor_visible());
  }
}

// A real whose two-decimal text is longer than its work buffer is printed with its value's
// significant digits, right-aligned in the widest field the buffer holds.
TEST_F(TypedEditor, RealsTooLongForTheirBufferArePrintedWithTheirValue) {
  const double big = 1e300;
  const float huge = 3e38f;
  host.run([&] {
    con_goto(1, 2);
    con_print("%s", std::string(80, 'X').c_str());
    con_goto(1, 3);
    con_print("%s", std::string(80, 'X').c_str());
    con_goto(1, 2);
    fld_print_double(&big, 50);
    con_goto(1, 3);
    fld_print_float(&huge, 3);
  });
  EXPECT_EQ(host.row_text(2).substr(0, 42), "                  1.0000000000000001e+300X");
  EXPECT_EQ(host.row_text(3).substr(0, 15), "3.00000001e+38X");
}

// The C library's formatting into a buffer of size bytes, cut to fit.
__attribute__((format(printf, 3, 4))) void print_cut(char* out, std::size_t size,
                                                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

// Integers are shown as "%*d" and "%*ld" show them, cut to the work buffer's 19 characters.
TEST(FieldValues, IntegersFormatAsPrintfDoes) {
  const int16_t widths[] = {0, 1, 3, 6, 11, 19, 25, -1, -4, -30};
  const int32_t values[] = {0, 7, -7, 42, -100, 32767, -32768, 2147483647, -2147483647 - 1};
  for (int16_t width : widths) {
    for (int32_t value : values) {
      SCOPED_TRACE(testing::Message() << width << " " << value);
      const int w = width < 19 ? width : 19;
      char expected[FLD_NUMBER_BUFFER];
      char shown[FLD_NUMBER_BUFFER];
      uint8_t data[4];
      if (value >= -32768 && value <= 32767) {
        print_cut(expected, 20, "%*d", w, static_cast<int16_t>(value));
        fld_store_i16(data, static_cast<int16_t>(value));
        EXPECT_EQ(fld_format_number(shown, data, width, FldNumber::Int),
                  static_cast<int16_t>(std::strlen(expected)));
        EXPECT_STREQ(shown, expected);
      }
      print_cut(expected, 20, "%*ld", w, static_cast<long>(value));
      fld_store_i32(data, value);
      EXPECT_EQ(fld_format_number(shown, data, width, FldNumber::Long),
                static_cast<int16_t>(std::strlen(expected)));
      EXPECT_STREQ(shown, expected);
    }
  }
}

TEST(FieldValues, LittleEndianAtAnyAddress) {
  uint8_t b[10] = {};
  fld_store_i16(b + 1, 0x1234);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(b[2], 0x12);
  fld_store_i16(b + 1, -2);
  EXPECT_EQ(fld_load_i16(b + 1), -2);

  fld_store_i32(b + 1, 0x12345678);
  const uint8_t i32[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::memcmp(b + 1, i32, 4), 0);
  fld_store_i32(b + 1, -70000);
  EXPECT_EQ(fld_load_i32(b + 1), -70000);

  fld_store_f32(b + 3, 1.0f);
  const uint8_t f32[] = {0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(std::memcmp(b + 3, f32, 4), 0);
  EXPECT_EQ(fld_load_f32(b + 3), 1.0f);

  fld_store_f64(b + 1, -2.5);
  const uint8_t f64[] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0};
  EXPECT_EQ(std::memcmp(b + 1, f64, 8), 0);
  EXPECT_EQ(fld_load_f64(b + 1), -2.5);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[9], 0);
}

}  // namespace
