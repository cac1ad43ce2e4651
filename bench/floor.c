/* The least a full-screen program on a terminal does before its first screen: loads the
 * locale's character set and the terminal's terminfo entry, puts the terminal in raw mode,
 * writes one screen of text (a clear, then each row placed with cup), and waits for a key; then
 * puts the modes back. bench/run starts it like the programs it measures, as their floor.
 *
 *   floor   (the text of the last row is "Trykk en tast", the mark the harness waits for) */
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  setlocale(LC_CTYPE, "");
  int error = 0;
  if (setupterm(NULL, STDOUT_FILENO, &error) != 0) return 2;
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
  struct termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char screen[8192];
  size_t length = 0;
  const char* clear = clear_screen != NULL ? clear_screen : "";
  length += (size_t)snprintf(screen + length, sizeof screen - length, "%s", clear);
  for (int row = 0; row < 24 && length < sizeof screen - 128; ++row) {
    const char* move = tiparm(cursor_address, row, 0);
    const char* text =
        row == 23 ? "Trykk en tast" : "The floor: one screen of text, each row placed";
    length += (size_t)snprintf(screen + length, sizeof screen - length, "%s%s", move, text);
  }
  if (write(STDOUT_FILENO, screen, length) < 0) return 2;
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
