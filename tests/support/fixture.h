// The test fixture for everything above pc/: a fresh scripted PC and every module reset to
// its program-start state, in layer order pc -> console -> form -> app.
#pragma once

#include <gtest/gtest.h>

#include "app/app_data.h"
#include "app/app_main.h"
#include "console/con_window.h"
#include "console/kbd_input.h"
#include "console/scr_video.h"
#include "form/fld_text.h"
#include "form/frm_driver.h"
#include "support/scripted_host.h"

inline void reset_console_modules() {
  con_module_reset();
  scr_module_reset();
  kbd_module_reset();
}

inline void reset_form_modules() {
  fld_text_module_reset();
  frm_module_reset();
}

inline void reset_app_modules() {
  app_data_module_reset();
  app_main_module_reset();
}
