#pragma once
// Usage reports of the QQ Connect client (an action code with the app id, GET to the report host's
// "/report/report", results dropped), and its only door to the statistics module, which runs only
// while the remote policy allows it. Reports themselves are sent whatever the policy says.

#include <optional>
#include <string>

namespace TCDataReport {

inline constexpr const char* kDefaultReportVersion = "ios.SDK.1.5";
inline constexpr const char* kReportPath = "/report/report";

// True without sending when `skip` is set; else reportBonuliData's answer.
bool reportData(bool skip, const std::optional<std::string>& action, const std::string& appId,
                const std::optional<std::string>& version = std::nullopt);
bool reportDataWithTime(bool skip, const std::optional<std::string>& action, const std::string& appId,
                        double timeInterval, const std::optional<std::string>& version = std::nullopt);
// False, sending nothing, without an action.
bool reportBonuliData(const std::optional<std::string>& action, const std::string& appId,
                      const std::optional<std::string>& version);
// The same with "elt" = the time value in whole seconds.
bool reportBonuliDataWithTime(const std::optional<std::string>& action, const std::string& appId, double timeInterval,
                              const std::optional<std::string>& version);

// Starts the statistics module for the app when the policy allows it.
void mtaStart(const std::string& appId);
void mtaSetEnable(bool enable);
// Refreshes a stale policy, then records the "requireApi" event for the API path when allowed.
void mtaReportApi(const std::string& apiPath);
// Gives the statistics module the user's open id when allowed.
void mtaSetAccount(const std::string& openId);

}  // namespace TCDataReport
