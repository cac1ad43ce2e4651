// The largest emulated screen the terminal side keeps: the writer's shadow, the frame the host
// builds from the screen, the signals' copy of the last frame for the way out and the final
// screen built from it, and the way out's prepared cursor moves are all sized by these.
#pragma once

inline constexpr int TERM_MAX_COLUMNS = 132;
inline constexpr int TERM_MAX_ROWS = 60;
inline constexpr int TERM_MAX_CELLS = TERM_MAX_COLUMNS * TERM_MAX_ROWS;
