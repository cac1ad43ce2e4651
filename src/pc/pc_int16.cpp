// The BIOS keyboard service (INT 16h) and the keyboard ring of the emulated PC.
//
// The ring lives in the data area: key words between the offsets in words 80h (start) and 82h
// (end), head (1Ah) the next word to read, tail (1Ch) the next free slot. Head equal to tail
// means empty; one slot always stays free, so a 16-slot ring holds 15 keys. A key pushed into
// a full ring is dropped with a beep, as the keyboard interrupt of a PC does.
//
// Beside the ring, outside the emulated memory, each slot keeps the paste mark of its key, so
// that an editor can tell a pasted character from a typed one.
#include "pc/pc.h"
#include "pc/pc_keys.h"
#include "pc/pc_private.h"

namespace {

constexpr int MARK_SLOTS = 128;  // ring slots told apart by their word offset

// The paste marks of the ring's slots, that of the key last read, and the host's request to
// leave.
struct KbdMarks {
  uint8_t paste[MARK_SLOTS] = {};
  uint8_t last_paste = 0;
  bool leave = false;
};
KbdMarks marks;

// The mark slot of a ring offset.
int mark_slot(uint16_t offset) {
  return (offset >> 1) % MARK_SLOTS;
}

// The ring offset after at, wrapping from the end back to the start.
uint16_t ring_next(uint16_t at) {
  const uint16_t next = static_cast<uint16_t>(at + 2);
  return next >= pc_peekw(BDA_SEG, BDA_KBD_END) ? pc_peekw(BDA_SEG, BDA_KBD_START) : next;
}

// True when head equals tail.
bool ring_empty() {
  return pc_peekw(BDA_SEG, BDA_KBD_HEAD) == pc_peekw(BDA_SEG, BDA_KBD_TAIL);
}

// Sets or clears the zero flag of a register record.
void set_zf(Regs& r, bool on) {
  r.flags = static_cast<uint16_t>(on ? (r.flags | FLAG_ZF) : (r.flags & ~FLAG_ZF));
}

// 00h: waits through the host until a key is there, removes it into AX; ZF tells whether the
// ring is empty afterwards. Without a host no key can come: AX = 0 and ZF set.
void int16_read_key(Regs& r) {
  while (ring_empty()) {
    if (pc_host() == nullptr) {
      r.ax = 0;
      set_zf(r, true);
      return;
    }
    pc_host()->idle(PcWait::UntilInput);
  }
  const uint16_t head = pc_peekw(BDA_SEG, BDA_KBD_HEAD);
  r.ax = pc_peekw(BDA_SEG, head);
  marks.last_paste = marks.paste[mark_slot(head)];
  pc_pokew(BDA_SEG, BDA_KBD_HEAD, ring_next(head));
  set_zf(r, ring_empty());
}

// 01h: ZF clear and AX the next key word (left in the ring), or ZF set when empty.
void int16_key_available(Regs& r) {
  if (ring_empty()) {
    set_zf(r, true);
    return;
  }
  r.ax = pc_peekw(BDA_SEG, pc_peekw(BDA_SEG, BDA_KBD_HEAD));
  set_zf(r, false);
}

}  // namespace

// Dispatches one INT 16h call on AH (00h/10h read, 01h/11h test, 02h shift flags).
void pc_int16(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      int16_read_key(r);
      break;
    case 0x01:
    case 0x11:
      int16_key_available(r);
      break;
    case 0x02:
      r.set_al(pc_peekb(BDA_SEG, BDA_KBD_FLAGS));
      break;
    default:
      break;
  }
}

// The general interrupt call: works on a copy, then stores registers and flags back.
void pc_int86(uint8_t number, Regs& r) {
  Regs regs = r;
  pc_int(number, regs);
  r = regs;
}

// The key call: INT 16h AH = cmd with flags 0202h; a zero key word with ZF clear gives FFFFh.
uint16_t pc_bioskey(uint8_t cmd) {
  Regs r;
  r.set_ah(cmd);
  r.flags = 0x0202;
  pc_int(0x16, r);
  if (r.ax == 0 && !r.zf()) return 0xFFFF;
  return r.ax;
}

// ---- keyboard ring ----------------------------------------------------------------------------

// Stores a key word at the tail, or drops it with a beep when the ring is full.
bool pc_kbd_push(uint16_t key_word, uint8_t paste) {
  const uint16_t tail = pc_peekw(BDA_SEG, BDA_KBD_TAIL);
  const uint16_t next = ring_next(tail);
  if (next == pc_peekw(BDA_SEG, BDA_KBD_HEAD)) {
    if (pc_host() != nullptr) pc_host()->bell();
    return false;
  }
  pc_pokew(BDA_SEG, tail, key_word);
  pc_pokew(BDA_SEG, BDA_KBD_TAIL, next);
  marks.paste[mark_slot(tail)] = paste;
  return true;
}

// The paste mark of the key last read.
uint8_t pc_kbd_last_paste() {
  return marks.last_paste;
}

// The ring emptied, Esc alone in it, the request marked.
void pc_kbd_request_leave() {
  pc_pokew(BDA_SEG, BDA_KBD_HEAD, pc_peekw(BDA_SEG, BDA_KBD_TAIL));
  pc_kbd_push(KW_ESC);
  marks.leave = true;
}

bool pc_kbd_leave_requested() {
  return marks.leave;
}

// No marks.
void pc_kbd_reset() {
  marks = KbdMarks{};
}

// True while one more key fits.
bool pc_kbd_room() {
  return ring_next(pc_peekw(BDA_SEG, BDA_KBD_TAIL)) != pc_peekw(BDA_SEG, BDA_KBD_HEAD);
}

// Keys between head and tail.
int pc_kbd_count() {
  const int start = pc_peekw(BDA_SEG, BDA_KBD_START);
  const int end = pc_peekw(BDA_SEG, BDA_KBD_END);
  const int head = pc_peekw(BDA_SEG, BDA_KBD_HEAD);
  const int tail = pc_peekw(BDA_SEG, BDA_KBD_TAIL);
  const int size = end - start;
  if (size <= 0) return 0;
  return (((tail - head) % size + size) % size) / 2;
}
