// Built into every test program that opens web pages (lumora_web_engine_test in tests/CMakeLists.txt).
// The web engine's own library, not built with the sanitizers, frees some objects through a base type
// and binds some standard-library template code to the program's instrumented copies: the address
// sanitizer would report a size mismatch inside the engine and stop every test that loads a page.
// These are the sanitizer's defaults, so whatever options the run sets (scripts/test.sh's offscreen
// and window runs differ) still apply on top; our own code stays checked as everywhere else.

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
