#pragma once
// The switches the web engine starts with (in the engine module; no Qt): the user's own, less every
// one that says where the engine's connections go or what it logs, then the app's. The engine reads
// them as a command line from one environment variable, split at spaces outside double quotes (the
// quotes themselves dropped), and takes a switch in either spelling, `--name` or `-name`, with or
// without `=value`; a lone `--` ends its switches, and of a switch given twice the last one holds.

#include <string>
#include <string_view>
#include <vector>

namespace kit::webengine {

struct EngineSwitches {
  std::string commandLine;  // for the engine's variable, as it splits it
  // The user's switches left out, by the name as the user spelled it (never its value, which may
  // hold a proxy's password); "--" when a lone `--` and what followed it were left out.
  std::vector<std::string> dropped;
};

// `userFlags`: the variable as the user set it (empty when not); `doorPort`: the door's, or 0 when
// it has none (the engine is then pointed at a port nothing listens on).
EngineSwitches engineSwitches(std::string_view userFlags, int doorPort);

// The arguments `commandLine` stands for, split as the engine splits it.
std::vector<std::string> splitAsTheEngineDoes(std::string_view commandLine);

}  // namespace kit::webengine
