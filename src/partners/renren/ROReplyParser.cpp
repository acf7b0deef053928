#include "partners/renren/ROReplyParser.h"

#include <regex>

#include "kit/Log.h"

namespace {

constexpr const char* kOperationFailed = "This operation cann't be completed!";

// The body as the log may show it: tokens, keys and secrets blanked out.
std::string withoutSecrets(const std::string& body) {
  static const std::regex secretField(
      R"re("(access_token|refresh_token|session_key|session_secret|secret)"\s*:\s*"[^"]*")re");
  return std::regex_replace(body, secretField, "\"$1\":\"<hidden>\"");
}

// The error a JSON object reports, if any.
std::optional<ROError> errorOf(const kit::Dictionary& d) {
  if (d.contains("error")) return roFormError(kRenrenParserErrorCode, d);
  if (auto it = d.find("error_code"); it != d.end())
    return roFormError(static_cast<int>(roIntegerValue(it->second)), d);
  // An error object the service sends on its own; taken as a result it would read as an empty answer.
  if (auto it = d.find("error_response"); it != d.end() && it->second.asDictionary())
    return ROError::errorWithRestInfo(d);
  if (d.contains("error_msg") || d.contains("error_reason")) return roFormError(kRenrenParserErrorCode, d);
  return std::nullopt;
}

ROParsedReply roParseBody(const std::string& body, const std::shared_ptr<RORequestParam>& param);

}  // namespace

ROError roFormError(int code, kit::Dictionary userInfo) {
  return ROError(kRenrenErrorDomain, code, std::move(userInfo));
}

ROParsedReply roParseReply(const std::string& body, const std::shared_ptr<RORequestParam>& param, int status) {
  ROParsedReply reply = roParseBody(body, param);
  if (status >= 400 && reply.result) {
    reply.result.reset();
    reply.error = roFormError(status, {{"error_msg", "HTTP status " + std::to_string(status)}});
  }
  return reply;
}

namespace {

ROParsedReply roParseBody(const std::string& body, const std::shared_ptr<RORequestParam>& param) {
  if (kit::logLevel() <= kit::LogLevel::Debug)
    kit::logText(kit::LogLevel::Debug, "Here's the response string: " + withoutSecrets(body));
  ROParsedReply reply;
  if (body == "true") {
    reply.result = kit::Value(kit::Dictionary{{"result", "true"}});
    return reply;
  }
  if (body == "false") {
    reply.error = roFormError(kRenrenParserErrorCode, {{"error_msg", kOperationFailed}});
    return reply;
  }
  auto parsed = kit::Value::fromJson(body);
  std::optional<kit::Value> value;
  if (parsed && (parsed->asDictionary() || parsed->asArray())) value = std::move(*parsed);
  if (param) {
    reply.response = param->requestResultToResponse(value);
    reply.response->setParam(param);
  }
  // Text that is no JSON object or array (an error page, a cut-off body) is a failure: taken as a
  // result it would read as an empty answer.
  if (!value) {
    reply.error = roFormError(kRenrenParserErrorCode, {{"error_msg", "The reply is not JSON."}});
  } else if (const kit::Dictionary* d = value->asDictionary()) {
    reply.error = errorOf(*d);
    if (!reply.error) reply.result = std::move(value);
  } else {
    reply.result = std::move(value);
  }
  return reply;
}

}  // namespace
