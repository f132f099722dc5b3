// The per-process folder that holds a test binary's private homes ($XDG_CONFIG_HOME,
// $XDG_STATE_HOME, $XDG_RUNTIME_DIR) and its temporary folder ($TMPDIR); made before main and
// removed at exit.
#pragma once

#include <filesystem>

namespace bttest {

[[nodiscard]] std::filesystem::path ProcessScratchRoot();

}  // namespace bttest
