// The emulated PC's link to its host, the interrupt entry and the interrupt log.
//
// pc_int is the one entry for software interrupts: it dispatches to the video (10h) and
// keyboard (16h) services and runs the DOS idle call (28h) through the host. When the log is
// on, every call is recorded with its registers on entry and on return; notes from the tests
// go into the same list, so the order of calls and hooks can be checked.
#include <cstdlib>

#include "pc/pc.h"
#include "pc/pc_private.h"

namespace {

struct HostState {
  PcHost* host = nullptr;                 // who shows the screen and supplies keys
  PcWait idle_wait = PcWait::UntilInput;  // how the DOS idle call waits
  bool log_on = false;                    // whether pc_int records its calls
  std::vector<PcLogEntry> log;            // the recorded calls and notes
};

HostState host_state;

}  // namespace

// ---- BIOS and DOS services --------------------------------------------------------------------

// Raises one software interrupt; when the log is on its entry is taken at the call, so calls
// made while it runs (a host's wait, a test's note) come after it.
void pc_int(uint8_t number, Regs& r) {
  const bool logged = host_state.log_on;
  const std::size_t entry = host_state.log.size();
  if (logged) host_state.log.push_back(PcLogEntry{number, r, r});
  switch (number) {
    case 0x10:
      pc_int10(r);
      break;
    case 0x16:
      pc_int16(r);
      break;
    case 0x28:
      if (host_state.host != nullptr) host_state.host->idle(host_state.idle_wait);
      break;
    default:
      break;
  }
  if (logged && entry < host_state.log.size()) host_state.log[entry].out = r;
}

// ---- the host ---------------------------------------------------------------------------------

// Installs the host (nullptr: none).
void pc_set_host(PcHost* host) {
  host_state.host = host;
}

// The installed host, or nullptr.
PcHost* pc_host() {
  return host_state.host;
}

// Shows the screen through the host now, when there is one.
void pc_present_now() {
  if (host_state.host != nullptr) host_state.host->present_now();
}

// Chooses how the DOS idle call waits.
void pc_set_idle_wait(PcWait wait) {
  host_state.idle_wait = wait;
}

// How the DOS idle call waits.
PcWait pc_idle_wait() {
  return host_state.idle_wait;
}

// Ends the program through the host, or the process when there is none.
void pc_terminate(int code) {
  if (host_state.host != nullptr) host_state.host->exit_program(code);
  std::exit(code);
}

// ---- interrupt log (tests) --------------------------------------------------------------------

// Switches recording on or off.
void pc_log_enable(bool on) {
  host_state.log_on = on;
}

// The recorded entries, oldest first.
const std::vector<PcLogEntry>& pc_log() {
  return host_state.log;
}

// Forgets the recorded entries.
void pc_log_clear() {
  host_state.log.clear();
}

// Records a marker with this number when the log is on.
void pc_log_note(int number) {
  if (host_state.log_on) host_state.log.push_back(PcLogEntry{number, Regs{}, Regs{}});
}

// Clears the log, switches it off and makes the idle call wait for input; keeps the host.
void pc_host_reset() {
  host_state.log.clear();
  host_state.log_on = false;
  host_state.idle_wait = PcWait::UntilInput;
}
