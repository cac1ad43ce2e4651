// Keys handled per second: whole runs of the program on the scripted host, from the first key
// to the saved record.
//
// One run is a fresh scripted PC with every module reset, a scratch copy of the example
// KVIL.DTA in the working directory, and a key script that passes both fixed pages, types a
// few letters into every text field of both edit pages, a digit into every number field and J
// into every question, moves on with Down (an answer moves on by itself) and ends page 2 with
// Enter on its last field, so the program saves and exits with code 0. The working directory sits
// on tmpfs when there is one, so the figure measures key handling rather than the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "support/fixture.h"

namespace {

// The 23 inputs of page 1 and the 41 of page 2 by kind, in movement order.
enum class Input { Text30, Text60, Int3, YesNo };

// Returns the inputs of both pages in the order the key script visits them.
std::vector<Input> bench_inputs(bool page2) {
  std::vector<Input> inputs;
  if (!page2) {
    inputs.push_back(Input::Text30);
    inputs.insert(inputs.end(), 5, Input::Int3);
    inputs.insert(inputs.end(), 10, Input::Text60);
    inputs.insert(inputs.end(), 7, Input::YesNo);
    return inputs;
  }
  for (int i = 0; i < FONT_COUNT; ++i) {
    inputs.insert(inputs.end(), {Input::Text30, Input::Int3, Input::Int3, Input::Text60});
  }
  inputs.push_back(Input::Int3);
  return inputs;
}

// Appends the keys for one page: `chars` letters in each text field, one digit in each number
// field, J for each question; Down after each field that does not move on by itself, and Enter
// on the page's last field.
void bench_page_keys(std::vector<uint16_t>& keys, bool page2, int chars) {
  const std::vector<Input> inputs = bench_inputs(page2);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const bool last = i + 1 == inputs.size();
    switch (inputs[i]) {
      case Input::Text30:
      case Input::Text60:
        for (int c = 0; c < chars; ++c) keys.push_back(kw_char(static_cast<uint8_t>('a' + c % 26)));
        break;
      case Input::Int3:
        keys.push_back(kw_char('1'));
        break;
      case Input::YesNo:
        keys.push_back(kw_char('J'));
        continue;  // the answer ends the field with Enter
    }
    keys.push_back(last ? KW_ENTER : KW_DOWN);
  }
}

// Makes a scratch directory holding a copy of the example data file; returns its path.
std::filesystem::path bench_scratch_dir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (const char* dir = std::getenv("DIRIRUDE_BENCH_DIR")) {
    base = dir;
  } else if (std::filesystem::is_directory("/dev/shm")) {
    base = "/dev/shm";
  }
  std::string pattern = (base / "dirirude-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path dir = pattern;
  std::filesystem::copy_file(DIRIRUDE_EXAMPLE_DATA, dir / APP_DATA_FILE_NAME);
  return dir;
}

// Whole program runs from typed keys to saved record; counts keys handled per second.
void BM_EditAndSave(benchmark::State& state) {
  const int chars = static_cast<int>(state.range(0));
  std::vector<uint16_t> keys = {KW_SPACE, KW_SPACE};
  bench_page_keys(keys, false, chars);
  bench_page_keys(keys, true, chars);

  const std::filesystem::path dir = bench_scratch_dir();
  if (dir.empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  ScriptedHost::Outcome out;
  std::size_t left = 0;
  for (auto _ : state) {
    ScriptedHost host;
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    for (uint16_t k : keys) host.key(k);
    out = host.run([] { pc_terminate(app_main()); });
    left = host.pending();
    if (!out.exited || out.exit_code != 0 || left != 0) break;
  }

  // The last run must have consumed every key and saved what was typed.
  char saved[PRINTER_DATA_SIZE] = {};
  std::ifstream in(APP_DATA_FILE_NAME, std::ios::binary);
  in.read(saved, sizeof saved);
  const char* name = saved + offsetof(PrinterData, printer_name);
  const std::string expected = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, chars);
  std::filesystem::current_path(old_cwd);
  std::filesystem::remove_all(dir);
  if (!out.exited || out.exit_code != 0) {
    state.SkipWithError("the program did not end with exit code 0");
  } else if (left != 0) {
    state.SkipWithError("the program ended before its last key");
  } else if (std::strncmp(name, expected.c_str(), expected.size()) != 0) {
    state.SkipWithError("the saved record lacks the typed printer name");
  }

  const double total = static_cast<double>(keys.size()) * static_cast<double>(state.iterations());
  state.counters["keys_per_run"] = static_cast<double>(keys.size());
  state.counters["keys_per_second"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EditAndSave)->Arg(1)->Arg(8)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
