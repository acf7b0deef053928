#pragma once
// Reply fixtures of the net tests, read from tests/net/fixtures.

#include <fstream>
#include <sstream>
#include <string>

inline std::string netFixture(const std::string& name) {
  std::ifstream in(std::string(LUMORA_NET_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
