// The emulated PC: the platform seam that the console library talks to, shaped like DOS.
//
// Real-mode memory is one 1 MiB byte image addressed as segment * 16 + offset and wrapping at
// 1 MiB like an 8086; the BIOS data area (0040:0000) and text video memory (B000:0000 or
// B800:0000) are genuine bytes in it. The BIOS services are reached through pc_int with a
// register record; ports through pc_inb/pc_outb/pc_outw. A host (the terminal, or the scripted
// host of the tests) shows the screen, supplies keys, sounds the bell and ends the program.
#pragma once

#include <cstdint>
#include <vector>

// ---- registers ------------------------------------------------------------------------------

inline constexpr uint16_t FLAG_CF = 0x0001;  // carry
inline constexpr uint16_t FLAG_ZF = 0x0040;  // zero
inline constexpr uint16_t FLAG_IF = 0x0200;  // interrupts enabled

// The register record of an interrupt call, as a DOS compiler's REGS/SREGS pair.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  bool zf() const { return (flags & FLAG_ZF) != 0; }
};

// A real-mode far pointer, stored offset first as the 8086 does.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

// ---- memory ---------------------------------------------------------------------------------

inline constexpr uint32_t PC_MEMORY_SIZE = 1u << 20;

// The physical address of seg:off, wrapped at 1 MiB.
uint32_t pc_linear(uint16_t segment, uint16_t offset);
uint8_t pc_peekb(uint16_t segment, uint16_t offset);
// A little-endian word; its second byte is at offset + 1 within the same segment.
uint16_t pc_peekw(uint16_t segment, uint16_t offset);
void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value);
void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value);
// Stores count character cells of text in attribute attr from seg:off on (offsets wrap within
// the segment), as count pc_pokew calls would.
void pc_store_cells(uint16_t segment, uint16_t offset, const char* text, uint32_t count,
                    uint8_t attr);
// The whole memory image, read-only, for hosts that show the screen.
const uint8_t* pc_memory();

// BIOS data area: segment and the offsets of the fields that the console library uses.
inline constexpr uint16_t BDA_SEG = 0x0040;
inline constexpr uint16_t BDA_EQUIPMENT = 0x10;   // word: equipment list, bits 4-5 initial video
inline constexpr uint16_t BDA_KBD_FLAGS = 0x17;   // byte: shift flags
inline constexpr uint16_t BDA_KBD_HEAD = 0x1A;    // word: offset of the next key to read
inline constexpr uint16_t BDA_KBD_TAIL = 0x1C;    // word: offset of the next free slot
inline constexpr uint16_t BDA_KBD_BUFFER = 0x1E;  // 16 words of key ring (15 keys usable)
inline constexpr uint16_t BDA_KBD_BUFFER_END = 0x3E;  // one past the ring
inline constexpr uint16_t BDA_VIDEO_MODE = 0x49;      // byte: current video mode
inline constexpr uint16_t BDA_COLUMNS = 0x4A;         // word: screen columns
inline constexpr uint16_t BDA_PAGE_SIZE = 0x4C;       // word: bytes per display page
inline constexpr uint16_t BDA_PAGE_OFFSET = 0x4E;     // word: active page's offset in video memory
inline constexpr uint16_t BDA_CURSOR_POS = 0x50;      // 8 words: low byte column, high byte row
inline constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;    // word: low byte end line, high byte start
inline constexpr uint16_t BDA_ACTIVE_PAGE = 0x62;     // byte: active display page
inline constexpr uint16_t BDA_CRTC_BASE = 0x63;       // word: CRT controller index port
inline constexpr uint16_t BDA_MODE_CONTROL = 0x65;    // byte: value last written to the mode port
inline constexpr uint16_t BDA_PALETTE = 0x66;         // byte: CGA palette register
inline constexpr uint16_t BDA_CTRL_BREAK = 0x71;      // byte: bit 7 set by Ctrl-Break
inline constexpr uint16_t BDA_KBD_START = 0x80;       // word: ring start offset (AT BIOS)
inline constexpr uint16_t BDA_KBD_END = 0x82;         // word: ring end offset (AT BIOS)
inline constexpr uint16_t BDA_ROWS = 0x84;            // byte: rows on screen - 1 (EGA/VGA only)
inline constexpr uint16_t BDA_CHAR_HEIGHT = 0x85;     // word: scan lines per character (EGA/VGA)
inline constexpr uint16_t BDA_EGA_CONTROL = 0x87;     // byte: bit 0 no cursor emulation, bit 7 keep
inline constexpr uint16_t BDA_EGA_SWITCHES = 0x88;    // byte: EGA feature bits and switches
inline constexpr uint16_t BDA_VGA_FLAGS = 0x89;       // byte: VGA mode-set option flags

inline constexpr uint16_t VIDEO_SEG_MONO = 0xB000;
inline constexpr uint16_t VIDEO_SEG_COLOUR = 0xB800;

// ---- display adapters and power-on state -----------------------------------------------------

enum class Adapter : uint8_t { MDA, CGA, EGA, VGA };

// Puts memory, the data area, the ports and the keyboard ring into the state of a PC with
// this adapter booted into this video mode (a mode the adapter lacks gives its default mode).
// Clears the interrupt log and keeps the host.
void pc_reset(Adapter adapter, uint8_t mode);
Adapter pc_adapter();

// ---- BIOS and DOS services --------------------------------------------------------------------

// Raises interrupt number with the registers in r, as INT n does: 10h video, 16h keyboard,
// 28h DOS idle. Other numbers return at once with r unchanged.
void pc_int(uint8_t number, Regs& r);

// The runtime's general interrupt call: loads r, raises the interrupt, stores the registers
// and the flags word back into r.
void pc_int86(uint8_t number, Regs& r);
// The runtime's key call: INT 16h with AH = cmd. Returns AX; for a zero key word it returns
// FFFFh instead when the BIOS came back with the zero flag clear.
uint16_t pc_bioskey(uint8_t cmd);

// ---- I/O ports --------------------------------------------------------------------------------

uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);
// A word output: the low byte to port, the high byte to port + 1.
void pc_outw(uint16_t port, uint16_t value);
// The CRT controller register last written through 3D4h/3D5h (or 3B4h/3B5h).
uint8_t pc_crtc_register(uint8_t index);

// ---- the host ---------------------------------------------------------------------------------

// How the DOS idle call waits: until input arrives, or at most one timer tick (55 ms) while a
// background procedure has to keep running.
enum class PcWait : uint8_t { UntilInput, OneTick };

// What pc/ needs from outside. A host moves keys into the ring with pc_kbd_push while
// pc_kbd_room says there is room, and keeps the rest waiting.
class PcHost {
 public:
  virtual ~PcHost() = default;
  // The program waits: present the screen, then block as wait says, feeding keys meanwhile.
  virtual void idle(PcWait wait) = 0;
  virtual void bell() = 0;
  // The program starts a step that waits without reading keys (the save): show the screen as
  // it is now; keys typed from here on are dropped, not left for whoever reads next.
  virtual void present_now() {}
  // Ends the program with an exit code; never returns.
  [[noreturn]] virtual void exit_program(int code) = 0;
};

void pc_set_host(PcHost* host);
PcHost* pc_host();
// Asks the host to show the screen now, before a step that waits without reading keys.
void pc_present_now();
// Chosen by the keyboard module: OneTick while a background procedure is switched on.
void pc_set_idle_wait(PcWait wait);
PcWait pc_idle_wait();

// The terminate service: ends the program through the host with this exit code.
[[noreturn]] void pc_terminate(int code);

// ---- keyboard ring ----------------------------------------------------------------------------

// Pushes a BIOS key word (scan code high, character low) into the ring, as the keyboard
// interrupt does. A full ring drops the key and beeps; returns whether it was stored. paste
// marks a key that came with a paste: the paste's number (1-255, counting on with each paste),
// 0 for a key typed.
bool pc_kbd_push(uint16_t key_word, uint8_t paste = 0);
// The paste mark of the key last taken from the ring by INT 16h function 00h (0: typed).
uint8_t pc_kbd_last_paste();
// True while the ring can take another key.
bool pc_kbd_room();
// Number of keys waiting in the ring.
int pc_kbd_count();
// The host asks the program to leave as the user asked where the screen cannot be seen (Esc
// or Ctrl-C at the size notice): the ring is emptied and holds Esc alone, and the request
// stays marked until the next pc_reset, so that the program answers it at whichever wait
// reads that key (where Esc means something else, as leaving).
void pc_kbd_request_leave();
// True once the host asked the program to leave.
bool pc_kbd_leave_requested();

// ---- the visible screen -----------------------------------------------------------------------

// What a host shows: the active page as the data area describes it.
struct PcScreen {
  uint8_t mode = 0;
  int columns = 0;
  int rows = 0;
  uint32_t base = 0;  // physical address of the active page's first cell
  int cursor_col = 0;
  int cursor_row = 0;
  bool cursor_visible = true;
};
PcScreen pc_screen();
// One cell of the active page (character low byte, attribute high byte); wraps at 1 MiB.
uint16_t pc_screen_cell(const PcScreen& screen, int col, int row);

// ---- interrupt log (tests) --------------------------------------------------------------------

// One call as the log keeps it: the interrupt number (or a note's number, 256 and up) and the
// registers on entry and on return.
struct PcLogEntry {
  int number = 0;
  Regs in;
  Regs out;
};
void pc_log_enable(bool on);
const std::vector<PcLogEntry>& pc_log();
void pc_log_clear();
// Puts a marker into the log, so a test can see where its own hook ran among the calls.
void pc_log_note(int number);
