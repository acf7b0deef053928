/*
 * Routes the log sink into a mutex-guarded list that a test searches for text within a single
 * line.
 */
#pragma once
// Collects the lines logged while it lives.

#include "kit/Log.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        kit::setLogSink([this](kit::LogLevel, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    // The sink holds this object's address, so it is replaced with an empty one before the members
    // go.
    ~LogCapture() { kit::setLogSink({}); }

    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
