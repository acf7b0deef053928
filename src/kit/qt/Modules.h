#pragma once
// The kit's modules: parts of the platform layer built as shared libraries that a program loads the
// first time it needs them (the web engine, the audio devices, the HTTP exchanges), so that its start
// maps none of the large libraries behind them. A module links Qt or libcurl and nothing of ours;
// what it needs of the kit it is handed through the interface of its entry point.
//
// A module is looked for, in turn, in the installed layout (<program's folder>/../lib/lumora/, as
// `cmake --install` puts it) and where the build tree made it. It stays loaded to the end of the
// process.

#include <string>

#include "kit/Result.h"

namespace kit::modules {

// The address of `entryName` in module `fileName` ("liblumora_webengine.so"), loading the module if
// need be; `builtAt` is the module's path in the build tree ("" for none). The entry's name carries
// the interface's version, so that a module of another version is refused.
Result<void*> entryPoint(const std::string& fileName, const std::string& builtAt, const char* entryName);

}  // namespace kit::modules
