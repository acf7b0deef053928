#pragma once
// The channel to the QQ Zone app on the same machine: a log-in or story request goes as a keyed
// archive of a map in the "qzappDataType" item of a named pasteboard, followed by an app-switch
// URL; the app answers on the same board and opens a URL of our "tencent<app id>" scheme, whose
// host is "qzapp". Every URL of that scheme comes here first (handleOpenURL); the others (a browser
// log-in's reply) go to the registered facades in turn, and only the one whose log-in asked takes
// one. Main thread; process-wide state.
//
// An answer counts only while our request is pending, and the board is removed once its answer is
// read, so no token stays behind and a second answer finds nothing. A log-in's request carries a
// fresh "state", and only a map on its board that carries it back with an outcome is its answer: a
// URL opened by any other program (over our request still on the board, or a board it wrote) is
// dropped and the log-in waits on. A log-in's answer is stored in
// the facade that asked for it, however many facades (one per screen or sender) came and went
// since. A log-in the app gives up on (abandonLogIn: its bound passed, the user stopped waiting or
// came back from the QQ Zone app without an answer) drops its request: an answer after that finds
// nothing waiting.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Pasteboard.h"
#include "kit/Value.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "partners/qq-connect/QZoneBoard.h"

inline constexpr double kQZoneDefaultExpirySeconds = 2592000;  // 30 days

class OpenApi {
 public:
  // Archives the map into the board's "qzappDataType" item (a new uniquely named board when none
  // is given); the board's name, remembered as the last one written.
  static std::optional<std::string> saveDictionary(const kit::Dictionary& map,
                                                   std::shared_ptr<kit::Pasteboard> board = nullptr);
  // The map of the named board (which is not made); none when it is missing, damaged, too large
  // or too deep.
  static std::optional<kit::Dictionary> getDictionaryFromPasteBoard(const std::string& name);
  static bool openQZoneWithCommand(unsigned command, const std::string& boardName);
  static bool processMessage(const std::string& url);
  static bool registerApp(const std::string& appId);
  static bool registerApp(const std::string& appId, kit::Guarded<TencentSessionDelegate> sessionDelegate,
                          kit::Guarded<OpenApiFacade> facade);
  static bool handleOpenURL(const std::string& url);
  static int qzoneVersion();
  static bool isQZoneInstalled();
  // The log-in through the QQ Zone app for `asking` (the newest facade registered when none is
  // named), whose session its answer fills.
  static bool authorizeWithPermission(const std::vector<std::string>& permissions,
                                      std::shared_ptr<TencentLoginDelegate> delegate);
  static bool authorizeWithPermission(const std::vector<std::string>& permissions,
                                      std::shared_ptr<TencentLoginDelegate> delegate,
                                      kit::Guarded<OpenApiFacade> asking);
  // Whether the log-in `facade` asked the QQ Zone app for still waits for its answer.
  static bool logInWaitsFor(const OpenApiFacade* facade);
  // The facade lets go of its log-in out in the QQ Zone app: its request and board go, no answer
  // of it is heard, and its delegate is told nothing.
  static void abandonLogIn(const OpenApiFacade* facade);
  static bool shareWithQZoneWithData(const kit::Dictionary& data);
  static bool openQZone();
  static std::string getQZoneInstallUrl() { return {}; }
  static std::string getSupportingMaxApiVersion() { return "10.0"; }
  static std::string getApiVersion() { return "1.1"; }

  static const std::string& registeredScheme();
  // Forgets everything registered and pending (tests).
  static void reset();
};
