// Changing the record from text: --show's lines read back give the record byte for byte
// (every byte value in every text, in an output that shows every byte and in one that shows
// only some), --set of each kind of field, and each kind of bad line with its line number.
#include "app/app_apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc_cp865.h"
#include "support/sample_record.h"

namespace {

std::vector<std::string> shown;  // the lines written, in code page 865

bool collect(const char* line, std::size_t length) {
  shown.emplace_back(line, length);
  return true;
}

// The record's lines as --show writes them for an output that shows exact's bytes as such.
std::vector<std::string> show(const PrinterData& record, const bool* exact) {
  shown.clear();
  EXPECT_TRUE(app_show_record(record, collect, exact));
  return shown;
}

// Notes every line; false (with a failure) at the first that is refused.
bool apply_lines(const std::vector<std::string>& lines) {
  app_apply_module_reset();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (!app_apply_line(lines[n].data(), lines[n].size(), static_cast<int>(n + 1))) {
      ADD_FAILURE() << "line " << n + 1 << " " << cp865_to_utf8(lines[n]) << ": "
                    << app_apply_message();
      return false;
    }
  }
  return true;
}

// A record whose every text fills its field with the bytes from start on (01h-FFh, round),
// with its NUL last (variant 0), cut in half with junk behind its NUL (1), or with no NUL (2).
PrinterData every_byte_record(int start, int variant) {
  PrinterData d = sample_record();
  std::memset(reinterpret_cast<uint8_t*>(&d), 0xA5, 21);  // the head
  auto fill = [&](char* text, std::size_t size, int offset) {
    const std::size_t width = size - 1;
    for (std::size_t i = 0; i < width; ++i)
      text[i] = static_cast<char>((start * static_cast<int>(width) + offset + i) % 255 + 1);
    text[width] = variant == 2 ? '\xB1' : '\0';
    if (variant == 1) {
      text[width / 2] = '\0';
      text[width / 2 + 1] = '\x7F';
    }
  };
  int k = 0;
  fill(d.printer_name, sizeof d.printer_name, k++);
  for (char* code : {d.code_american, d.code_norwegian, d.code_reset, d.code_flush})
    fill(code, sizeof d.code_american, k++);
  for (auto& code : d.letter_codes) fill(code, sizeof code, k++);
  for (FontEntry& font : d.fonts) {
    fill(font.name, sizeof font.name, k++);
    fill(font.code, sizeof font.code, k++);
  }
  d.top_margin.set(-32768);
  d.bottom_margin.set(32767);
  d.standard_font.set(32767);  // shown as 32768
  d.fonts[4].tpl.set(-32768);
  return d;
}

// Every byte shown as itself, and an output (as Latin-1's) that shows the controls, DEL and
// the upper half only through \xHH, some of them.
struct Outputs {
  bool all[256];
  bool some[256];
  Outputs() {
    for (int b = 0; b < 256; ++b) {
      all[b] = true;
      some[b] = b >= 0x20 && b != 0x7F && (b < 0x80 || b % 3 == 0);
    }
  }
};

TEST(AppApply, ShownTextReadBackGivesTheRecordByteForByte) {
  const Outputs outputs;
  for (const bool* exact : {outputs.all, outputs.some}) {
    for (int n = 0; n < 27; ++n) {
      SCOPED_TRACE("record " + std::to_string(n) + (exact == outputs.all ? ", all" : ", some"));
      const PrinterData record = every_byte_record(n % 9, n / 9);
      const std::vector<std::string> lines = show(record, exact);
      ASSERT_TRUE(apply_lines(lines));
      // Onto the same record: nothing changes, not even behind a text's NUL.
      PrinterData same = record;
      bool changed = true;
      ASSERT_TRUE(app_apply_to(&same, &changed)) << app_apply_message();
      EXPECT_FALSE(changed);
      EXPECT_EQ(std::memcmp(&same, &record, sizeof record), 0);
      // Onto another record: every field as shown, the other record's head kept.
      PrinterData other = sample_record();
      ASSERT_TRUE(app_apply_to(&other, &changed)) << app_apply_message();
      EXPECT_TRUE(changed);
      EXPECT_EQ(show(other, exact), lines);
      EXPECT_EQ(std::memcmp(other.head, sample_record().head, sizeof other.head), 0);
    }
  }
}

// Every flag turned both ways and the standard font at both ends of its range and at the first
// font: --show's words and numbers, read back onto a record that holds the other values, set
// each field to what was shown.
TEST(AppApply, FlagsAndTheStandardFontReadBackOntoARecordThatDiffers) {
  const PrinterData base = sample_record();
  for (const int16_t slot : {int16_t{0}, int16_t{9}, int16_t{-32768}, int16_t{32767}}) {
    SCOPED_TRACE("standard font slot " + std::to_string(slot));
    PrinterData record = base;
    record.standard_font.set(slot);
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (const RecordField& field : APP_PAGE1_FIELDS) {
      if (field.kind != RecordKind::Flag) continue;
      Le16 flag = app_le16_at(bytes + field.offset);
      flag.set(flag.get() != 0 ? 0 : 1);
      std::memcpy(bytes + field.offset, flag.bytes, 2);
    }
    ASSERT_TRUE(apply_lines(show(record, nullptr)));
    PrinterData other = base;
    bool changed = false;
    ASSERT_TRUE(app_apply_to(&other, &changed)) << app_apply_message();
    EXPECT_TRUE(changed);
    const auto* got = reinterpret_cast<const uint8_t*>(&other);
    for (const RecordField& field : APP_PAGE1_FIELDS) {
      if (field.kind != RecordKind::Flag) continue;
      EXPECT_EQ(app_le16_at(got + field.offset).get() != 0,
                app_le16_at(bytes + field.offset).get() != 0)
          << cp865_to_utf8(field.label);
    }
    EXPECT_EQ(other.standard_font.get(), slot);
  }
}

// Each kind of field by --set, and the bytes it leaves in the record.
TEST(AppApply, SetsEachKindOfField) {
  struct Case {
    const char* setting;
    std::size_t offset;
    std::string bytes;
  };
  const std::size_t font3 = app_font_offset(2);
  const std::string name = std::string(" a\\\"", 4) + '\0' + std::string(25, ' ') + '\0';
  const Case cases[] = {
      {"Toppmarg=7", 52, std::string("\x07\x00", 2)},
      {" Bunnmarg : =  -32768 ", 54, std::string("\x00\x80", 2)},
      {"Standard font, nr=3", 1020, std::string("\x02\x00", 2)},
      {"3 TPL=-5", font3 + 33, "\xFB\xFF"},
      {"3   LPS=+12", font3 + 31, std::string("\x0C\x00", 2)},
      {"Reset etter bruk?=Nei", 1207, std::string("\x00\x00", 2)},
      {"Linjenummer på utskrift=ja"_cp, 1577, std::string("\x01\x00", 2)},
      {"Sidenummer på utskrift=JA"_cp, 1575, std::string("\x02\x00", 2)},  // yes stays 2
      {"Skrivernavn=\" a\\\\\\\"\"", 21, name},
      {"3 Navn=  Smal  ", font3, std::string("Smal") + '\0' + std::string(25, ' ') + '\0'},
      {"norsk Ø="_cp, 1453, std::string(1, '\0') + std::string(59, ' ') + '\0'},
      {"10 Kode=\"\\x1B\\x01\"", app_font_offset(9) + 35,
       std::string("\x1B\x01", 2) + '\0' + std::string(57, ' ') + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cp865_to_utf8(c.setting));
    app_apply_module_reset();
    ASSERT_TRUE(app_apply_setting(c.setting, std::strlen(c.setting), 1)) << app_apply_message();
    PrinterData record = sample_record();
    const PrinterData before = record;
    bool changed = false;
    ASSERT_TRUE(app_apply_to(&record, &changed)) << app_apply_message();
    const auto* bytes = reinterpret_cast<const char*>(&record);
    EXPECT_EQ(std::string(bytes + c.offset, c.bytes.size()), c.bytes);
    // Nothing else changed.
    const auto* old = reinterpret_cast<const char*>(&before);
    for (std::size_t i = 0; i < PRINTER_DATA_SIZE; ++i) {
      if (i < c.offset || i >= c.offset + c.bytes.size()) {
        ASSERT_EQ(bytes[i], old[i]) << i;
      }
    }
    EXPECT_EQ(changed, std::memcmp(&record, &before, sizeof record) != 0);
  }
}

// A bad line among good ones: refused at its own line number with what is wrong.
TEST(AppApply, EachKindOfBadLineIsRefusedAtItsLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"Topmarg: 3", "unknown label 'Topmarg'"},
      {"just words", "no label"},
      {": 3", "no label"},
      {"11 Navn: x", "unknown label '11 Navn'"},
      {"Toppmarg: 3.5", "Toppmarg: '3.5' is not a whole number from -32768 to 32767"},
      {"Toppmarg: 32768", "is not a whole number"},
      {"Toppmarg:", "is not a whole number"},
      {"Standard font, nr: 0x1", "from -32767 to 32768"},
      {"Reset etter bruk? J", "Reset etter bruk: 'J' is neither Ja nor Nei"},
      {"Skrivernavn: 1234567890123456789012345678901",
       "the text has 31 characters, the field "
       "holds 30"},
      {"Skrivernavn: \"abc", "does not end with '\"'"},
      {"Skrivernavn: \"a\"b\"", "a '\"' inside a quoted text"},
      {"Skrivernavn: \"\\x0\"", "not followed by"},
      {"Skrivernavn: \"\\x00\"", "byte 00h"},
      {"Koder: x", "Koder is a heading"},
      {"Venstremarg: 4", "Venstremarg is given twice (first in line 1)"},
  };
  const std::string good[] = {"Venstremarg  : 3", "Koder:", "", " 3 TPL: 80"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    app_apply_module_reset();
    for (std::size_t n = 0; n < std::size(good); ++n)
      ASSERT_TRUE(app_apply_line(good[n].data(), good[n].size(), static_cast<int>(n + 1)));
    EXPECT_FALSE(app_apply_line(c.line, std::strlen(c.line), 7));
    EXPECT_EQ(app_apply_message_number(), 7);
    EXPECT_NE(std::string(app_apply_message()).find(c.message), std::string::npos)
        << app_apply_message();
  }
}

// A text that differs from the record's only by blanks at its end is refused before anything
// is written, as the save would not take it; the record stays as it was.
TEST(AppApply, ABlanksOnlyChangeIsRefusedAndChangesNothing) {
  PrinterData record = sample_record();  // "Epson FX-80"
  const PrinterData before = record;
  app_apply_module_reset();
  const std::string lines[] = {"Toppmarg: 9", "Skrivernavn: \"Epson FX-80  \""};
  for (int n = 0; n < 2; ++n) ASSERT_TRUE(app_apply_line(lines[n].data(), lines[n].size(), n + 1));
  bool changed = false;
  EXPECT_FALSE(app_apply_to(&record, &changed));
  EXPECT_EQ(app_apply_message_number(), 2);
  EXPECT_NE(std::string(app_apply_message()).find("only in blanks at its end"), std::string::npos);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
