#pragma once
// The engine's traffic counters of a session ("upflow", "downflow"), read the same way for the
// recognition and the synthesis sessions. Any thread.
#include <string>

// QISRGetParam or QTTSGetParam.
using EngineGetParam = int (*)(const char* sessionID, const char* paramName, char* paramValue, unsigned int* valueLen);

// The counter `name` of session `sessionId` through `getParam` (named `getParamName` in the log),
// capped at INT32_MAX; -1 when the engine refuses.
int readEngineTraffic(EngineGetParam getParam, const char* getParamName, const std::string& sessionId,
                      const char* name);
