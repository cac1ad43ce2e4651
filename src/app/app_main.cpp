// The main routine and the fixed screens around the editing.
//
// One run goes straight through: screen set-up with the banner on row 1, the data file found
// and read, the introduction and key-help pages, the two edit pages, then the outcome on
// rows 3 and 4. A step with the data file that fails is said here, at the cursor, and ends the
// program; the save's message is shown, with the cursor, before the save may wait. The console
// window is the whole screen throughout, so every position here is an absolute 1-based column
// and row. The two colour attributes are chosen once, at set-up.
#include "app/app_main.h"

#include "app/app_data.h"
#include "app/app_exit.h"
#include "app/app_pages.h"
#include "console/con_window.h"
#include "console/kbd_input.h"
#include "console/scr_video.h"
#include "form/frm_driver.h"
#include "pc/pc.h"
#include "pc/pc_cp865.h"

namespace {

// The two colours, chosen at set-up.
struct AppMainState {
  int16_t normal_attr = 0x07;     // ordinary text: light grey on black
  int16_t highlight_attr = 0x0E;  // the banner: yellow, or bright white in modes 2 and 7
};

AppMainState app_main_state{};

constexpr const char* APP_VERSION = "v5.5";
constexpr const char* APP_RELEASE_DATE = "30/6-1991";
constexpr int16_t APP_BLINK = 0x80;  // attribute bit 7

void app_setup_screen();
bool app_show_intro();

// The introduction page, one string a row from row 3 down to row 23.
const char* const APP_INTRO_TEXT[] = {
    "    Dette programmet gir mulighet for å endre skriveroppsettet til KVIL.COM.\r\n"_cp,
    "    For at det skal være mulig,  må man ha tilgang til  skriverens kontroll-\r\n"_cp,
    "    koder, samt vite litt om hvordan KVIL arbeider. Det siste forklares kort\r\n"_cp,
    "    her:\r\n\n"_cp,
    "    Når KVIL starter,  vil skriveren settes til  amerikansk tegnsett.  Koden\r\n"_cp,
    "    for dette må endres så den passer til skriveren. Når et norsk tegn (æøå)\r\n"_cp,
    "    skal  skrives  ut,  byttes det først til norsk tegnsett med angitt kode.\r\n"_cp,
    "    Deretter  sendes  koden  for  det norske  tegnet, før  det igjen  byttes\r\n"_cp,
    "    tilbake til amerikansk tegnsett.\r\n\n"_cp,
    "    Alle  skriverkoder  angis som under  printerprogrammet til  Word Perfect\r\n"_cp,
    "    versjon 4.1, dvs. på følgende måte:\r\n\n"_cp,
    "        Tallkoder angis mellom < og >. Feks er koden for ESC <27>.\r\n"_cp,
    "        Bokstavkoder angis ved å skrive bokstaven direkte.\r\n\n"_cp,
    "        Slik skrives altså koden for å resette de fleste skrivere:  <27>@\r\n\n"_cp,
    "    Det er viktig at det ikke  legges inn blanke tegn i kodene.  Disse vil i\r\n"_cp,
    "    tilfelle regnes med og skrives ut.\r\n\n"_cp,
};

// The key-help page, from row 3.
const char* const APP_KEY_HELP_TEXT[] = {
    "    Følgende taster brukes under redigering:\r\n\n"_cp,
    "    ESC           - Avbryt HELE programmet (utelate endringer)\r\n"_cp,
    "    PgDn          - Godta skjermsiden (dvs. gå til neste bilde)\r\n"_cp,
    "    Piler opp/ned - Gå fra felt til felt på skjermen\r\n"_cp,
    "    Ctrl-Y        - Slett nåværende tekstfelt\r\n\n"_cp,
    "    Innenfor feltene gjelder vanlig redigeringskommandoer, feks:\r\n"_cp,
    "    Del, Ins, Pil høyre/venstre, BackSpace osv.\r\n\n\n"_cp,
    "    OBS: Programmet foretar INGEN sjekking av det som tastes inn.\r\n"_cp,
    "         Vær derfor nøye med alle tall og koder !!\r\n\n"_cp,
};

// Waits for one key; whatever it is, the run only goes on, unless the host asked the program
// to leave (false). A paste counts as one key, so that none of it lands on the next page.
bool app_wait_any_key() {
  static_cast<void>(kbd_get_key());
  kbd_drop_rest_of_paste();
  return !kbd_leave_requested();
}

}  // namespace

// What the program says after a step with the data file, and how it ends.
AppDataSaying app_data_saying(AppDataResult result) {
  switch (result) {
    case AppDataResult::Done:
      return {nullptr, false, APP_EXIT_DONE};
    case AppDataResult::NotFound:
      return {"Finner ikke skriverdatafilen KVIL.DTA.\r\n\n", false, APP_EXIT_DATA_FILE};
    case AppDataResult::OpenFailed:
      return {"Feil under åpning av skriverdatafilen KVIL.DTA.\r\n\n"_cp, false,
              APP_EXIT_DATA_FILE};
    case AppDataResult::ReadFailed:
      return {"Feil under lesing fra skriverdatafilen KVIL.DTA.\r\n\n", false, APP_EXIT_DATA_FILE};
    case AppDataResult::WriteFailed:
      return {"Feil under skriving til skriverdatafilen KVIL.DTA.\r\n\n", false,
              APP_EXIT_DATA_FILE};
    case AppDataResult::Kept:
      break;
  }
  return {"Feil under skriving til skriverdatafilen KVIL.DTA.\r\n", true, APP_EXIT_DATA_FILE};
}

// Prints the message of a step with the data file that failed at the cursor and ends the
// program with its exit code; returns when the step went well.
void app_end_if_failed(AppDataResult result) {
  const AppDataSaying saying = app_data_saying(result);
  if (saying.text == nullptr) return;
  con_print("%s", saying.text);
  // The path is code page 865 text with no control byte (app_data_kept_path).
  if (saying.kept_line) con_print("%s%s%s", APP_KEPT_LEAD, app_data_kept_path(), APP_KEPT_END);
  pc_terminate(saying.exit_code);
}

// Runs the whole program once and returns its exit code.
int app_main() {
  frm_set_redraw(0);
  app_setup_screen();
  app_end_if_failed(app_locate_data_file());
  app_end_if_failed(app_load_data_file());
  scr_cursor_off();
  const KeyCode result = app_show_intro() ? app_edit_pages() : KEY_ESC;
  scr_clear_rect(1, 2, 80, 25);
  con_goto(1, 3);
  if (result != KEY_ESC) {
    con_print("Lagrer endringer.\r\n");
    scr_cursor_on();
    pc_present_now();  // the message shows before the save waits for a lock or a disk
    app_end_if_failed(app_save_data_file());
    con_print("OK\r\n\n");
  } else {
    con_print("Avbrutt av bruker.\r\n\n");
  }
  scr_cursor_on();
  return APP_EXIT_DONE;
}

namespace {

// Settles an 80-column text mode and the two colours, clears the screen and prints the banner.
void app_setup_screen() {
  TextInfo info{};
  con_get_text_info(&info);
  if (info.screen_mode == 1) scr_set_mode(3);
  if (info.screen_mode == 0) scr_set_mode(2);

  con_get_text_info(&info);
  AppMainState& state = app_main_state;
  state.normal_attr = 0x07;
  state.highlight_attr = (info.screen_mode == 2 || info.screen_mode == 7) ? 0x0F : 0x0E;

  con_set_attribute(state.normal_attr);
  con_clear_window();
  con_set_attribute(state.highlight_attr);
  con_print("DIRIRUDE %s  -  redigering av skriveroppsettet til KVIL.COM  -  %s\r\n", APP_VERSION,
            APP_RELEASE_DATE);
  con_set_attribute(state.normal_attr);
}

// Shows the introduction page and the key-help page, each followed by a wait for any key;
// false when the user left at one of them.
bool app_show_intro() {
  con_print("\r\n");
  for (const char* line : APP_INTRO_TEXT) con_print("%s", line);

  con_set_attribute(static_cast<int16_t>((scr_attribute() + APP_BLINK) & 0xFF));
  con_print_centred("Trykk en tast");
  con_set_attribute(static_cast<int16_t>((scr_attribute() - APP_BLINK) & 0xFF));
  if (!app_wait_any_key()) return false;

  // Row 25 stays: the blinking prompt serves the key-help page too.
  scr_clear_rect(1, 2, 80, 24);
  con_goto(1, 3);
  for (const char* line : APP_KEY_HELP_TEXT) con_print("%s", line);
  return app_wait_any_key();
}

}  // namespace

// Puts the colour attributes back to their program-start values.
void app_main_module_reset() {
  app_main_state = AppMainState{};
}
