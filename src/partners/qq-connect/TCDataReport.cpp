/*
 * Builds small GET requests that carry an action code, and passes events to the statistics module.
 * The report functions all end in send, which starts the request and does not wait for it, so true
 * means started, not delivered. The mta functions are separate: three of them ask ConfigManager
 * for permission at each call, while mtaSetEnable writes its switch directly.
 */
#include "partners/qq-connect/TCDataReport.h"

#include <cmath>

#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentRequest.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/qq-connect/statistics/MTAConfig.h"

namespace TCDataReport {
namespace {

bool send(const std::optional<std::string>& action, const std::string& appId, std::optional<double> elapsed,
          const std::optional<std::string>& version) {
  // Without an action nothing is built or sent.
  if (!action) return false;
  TencentParams params{{"strValue", appId},
                       {"nValue", *action},
                       {"qver", version.value_or(kDefaultReportVersion)},
                       {"tag", std::string("0")}};
  // The fraction is cut off, not rounded: 12.9 seconds is sent as "12". Reports without a time
  // leave the key out.
  if (elapsed) params["elt"] = std::to_string(static_cast<long long>(std::trunc(*elapsed)));
  // No delegate: a report's outcome is dropped; the request keeps itself alive until it ends.
  TencentRequest::getRequestWithParams(std::move(params), "GET", nullptr,
                                       qqconnect::settings::reportHost.string() + kReportPath)
      ->connect();
  return true;
}

}  // namespace

bool reportData(bool skip, const std::optional<std::string>& action, const std::string& appId,
                const std::optional<std::string>& version) {
  // A skipped report counts as a success, and the short circuit keeps the request from being made.
  return skip || reportBonuliData(action, appId, version);
}

bool reportDataWithTime(bool skip, const std::optional<std::string>& action, const std::string& appId,
                        double timeInterval, const std::optional<std::string>& version) {
  return skip || reportBonuliDataWithTime(action, appId, timeInterval, version);
}

bool reportBonuliData(const std::optional<std::string>& action, const std::string& appId,
                      const std::optional<std::string>& version) {
  return send(action, appId, std::nullopt, version);
}

bool reportBonuliDataWithTime(const std::optional<std::string>& action, const std::string& appId, double timeInterval,
                              const std::optional<std::string>& version) {
  return send(action, appId, timeInterval, version);
}

void mtaStart(const std::string& appId) {
  if (ConfigManager::GetInstance().isDataReportEnable()) MTA::start4QQConnect(appId);
}

void mtaSetEnable(bool enable) { MTAConfig::getInstance().statEnable = enable; }

void mtaReportApi(const std::string& apiPath) {
  ConfigManager& config = ConfigManager::GetInstance();
  // The refresh comes before the question, so that the answer can rest on the updated policy.
  config.updateConfig();
  if (config.isDataReportEnable()) MTA::trackCustomEvent(std::string("requireApi"), kit::Array{kit::Value(apiPath)});
}

void mtaSetAccount(const std::string& openId) {
  if (ConfigManager::GetInstance().isDataReportEnable()) MTA::reportQQ(openId);
}

}  // namespace TCDataReport
