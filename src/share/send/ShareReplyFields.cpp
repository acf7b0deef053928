// The reading half of ShareReplies.h: the members of a reply, and the text of a failure. No
// alert, store or network here, so the fuzz target runs these on their own.

#include <string>

#include "share/send/ShareReplies.h"

namespace share::replies {

std::string errorMessage(long long code, const std::string& message) {
    return "错误码:" + std::to_string(code) + " \n信息:" + message;
}

long long integerOf(const kit::Value& reply, const char* key) {
    const auto* value = reply.find(key);
    if (!value) return 0;
    if (auto n = value->asInteger()) return *n;
    if (const auto* s = value->asString()) {
        try {
            return std::stoll(*s);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

std::string stringOf(const kit::Value& reply, const char* key) {
    const auto* value = reply.find(key);
    const auto* s = value ? value->asString() : nullptr;
    return s ? *s : std::string();
}

}  // namespace share::replies
