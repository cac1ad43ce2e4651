// The largest emulated screen the terminal side keeps: the writer's shadow, the host's copy of
// the last frame and the prepared cursor moves of the way out are all sized by these.
#pragma once

inline constexpr int TERM_MAX_COLUMNS = 132;
inline constexpr int TERM_MAX_ROWS = 60;
inline constexpr int TERM_MAX_CELLS = TERM_MAX_COLUMNS * TERM_MAX_ROWS;
