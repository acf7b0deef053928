#pragma once
// One Renren pay order as the pay module keeps it: fourteen text fields, each absent until set.

#include <optional>
#include <string>

struct ROPayOrderInfo {
  std::optional<std::string> appID;
  std::optional<std::string> tradingVolume;  // the amount in Renren beans, decimal text
  std::optional<std::string> orderNum;       // the primary key
  std::optional<std::string> orderTime;      // whole seconds since 1970
  std::optional<std::string> serialNum;      // the pay service's bill number
  std::optional<std::string> userID;
  std::optional<std::string> localOrderStatus;
  std::optional<std::string> serverOrderStatus;
  std::optional<std::string> description;
  std::optional<std::string> payment;
  std::optional<std::string> payEncode;       // the service's result digest
  std::optional<std::string> orderCheckCode;  // the local integrity code
  std::optional<std::string> isTestOrder;     // "true" or "false"
  std::optional<std::string> payStatusCode;   // "102": repaired

  bool operator==(const ROPayOrderInfo&) const = default;
};
