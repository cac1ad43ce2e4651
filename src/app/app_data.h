// The printer data file KVIL.DTA as the editor uses it: the one record in memory, the file
// chosen at start, read once and saved once. Each step says how it ended; the program prints
// the message and ends (app_main.h).
#pragma once

#include "app/app_exit.h"
#include "app/app_find.h"
#include "app/app_record.h"
#include "app/app_save.h"

// The record the pages edit.
extern PrinterData app_printer_data;

// Makes path the data file in place of the search (a path too long to hold names no file).
void app_use_data_file(const char* path);
// The data file's path: the one given, or the one the search found (the bare name before).
const char* app_data_file_path();
// Finds the data file: checks the one given, else searches for it.
AppDataResult app_locate_data_file();
// Reads the record whole into app_printer_data.
AppDataResult app_load_data_file();
// Saves app_printer_data into the file that was loaded; the record saved (the user's fields
// over the file as it is now) is then in app_printer_data.
AppDataResult app_save_data_file();

// Where the last save kept the record it could not write into the file, as code page 865 text
// for the screen (at most APP_KEPT_SHOWN characters, the end of a longer path); empty when it
// kept none.
const char* app_data_kept_path();

// Back to the program-start state (zero records, empty path), for tests.
void app_data_module_reset();
