#pragma once
// A small grey PNG showing a captcha's digits, drawn without any picture library.
#include <string>

namespace standins::recipe {
std::string captchaPng(const std::string& digits);
}
