// The Renren stand-in's pay service: the app's pay status, the pay and repair pages (HTML forms
// that end by sending the browser to an "rrpay://" address with the result), and the deposit page.
// The digests are computed here from the layout of each code, independently of the app's code.

#include <httplib.h>

#include <cstdio>
#include <string>

#include "common/Digest.h"
#include "common/FormFields.h"
#include "renren/RenrenService.h"

namespace standins::renren {
namespace {

// Runs a pay flow in which a digest check on the order or repair request leads to an HTML form,
// and the form's post leads to a redirect chosen by the configured pay outcome. No order is stored
// between requests: the hidden fields carry its data from one step to the next, so a field left
// out of the form reaches the result as an empty string. Digest inputs are joined without
// separators, which makes their order part of the contract with the caller.
std::string param(const httplib::Request& req, const char* name) { return req.get_param_value(name); }

// Takes the text between the first dash and the second, or up to the end when there is no second.
// "ab-12-x" has dashes at 2 and 5 and gives substr(3, 2), "12". Session tokens and "unknown-<uid>"
// tokens both yield their uid this way; a token without a dash yields an empty string.
std::string uidOfToken(const std::string& token) {
  const auto dash = token.find('-');
  if (dash == std::string::npos) return {};
  const auto end = token.find('-', dash + 1);
  return token.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
}

void page(httplib::Response& res, const std::string& body, int status = 200) {
  res.status = status;
  res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>人人支付</title></head><body>" + body +
                      "</body></html>",
                  "text/html; charset=utf-8");
}

void appStatus(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  // The secret is read at each request, so a changed pay secret applies at once.
  const std::string expected = md5Hex(param(req, "app_id") + param(req, "time") + service.paySecret());
  if (param(req, "app_encode") != expected) {
    res.status = 403;
    res.set_content(R"({"error_code":403,"error_msg":"app_encode 错误"})", "application/json; charset=utf-8");
    return;
  }
  // Only the first code is configurable; 100 always follows it.
  res.set_content("{\"payStatusCodes\": [" + std::to_string(service.payStatusCode()) + ", 100]}",
                  "application/json; charset=utf-8");
}

// The pay (or repair) form: its fields travel on to "/spay/result".
void payForm(const httplib::Request& req, httplib::Response& res, bool repair) {
  // The result handler reads this field back to choose between the pay and the repair address.
  std::string fields = hiddenInput("kind", repair ? "repair" : "pay");
  // Both time fields travel in either form, and the result handler picks the one that fits the
  // kind. Parameters missing from the request become empty inputs.
  for (const char* name :
       {"app_id", "access_token", "amount", "order_number", "submitTime", "fix_time", "descr", "payment"})
    fields += hiddenInput(name, param(req, name));
  page(res, "<form id=\"pay\" method=\"post\" action=\"/spay/result\">" + fields +
                "<input type=\"submit\" value=\"确认支付\"></form>"
                "<a id=\"deposit\" href=\"/pay/main/ui/entry/deposit/payment.do\">充值人人豆</a>");
}

void submitOrder(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  // The amount is not part of this digest, while the repair digest includes it.
  const std::string expected =
      md5Hex(param(req, "app_id") + param(req, "order_number") + param(req, "submitTime") + service.paySecret());
  if (param(req, "app_encode") != expected) return page(res, "<p>支付参数错误</p>", 403);
  payForm(req, res, false);
}

void fixOrder(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  // The uid comes out of the access token rather than from a parameter of its own, so a token
  // without a dash contributes nothing to the digest.
  const std::string expected =
      md5Hex(uidOfToken(param(req, "access_token")) + param(req, "app_id") + param(req, "order_number") +
             param(req, "amount") + param(req, "fix_time") + service.paySecret());
  if (param(req, "fix_encode") != expected) return page(res, "<p>修复参数错误</p>", 403);
  payForm(req, res, true);
}

void result(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  const bool repair = param(req, "kind") == "repair";
  // Read once, so that a change of the setting during the request cannot mix two outcomes in one
  // reply.
  const PayOutcome outcome = service.payOutcome();
  const std::string scheme = repair ? "rrpay://repair" : "rrpay://";
  if (outcome == PayOutcome::ErrorWithCode) {
    res.status = 302;
    res.set_header("Location", scheme + "error#code=4001&description=" + urlEscaped("余额不足"));
    return;
  }
  if (outcome == PayOutcome::ErrorWithoutCode) {
    res.status = 302;
    res.set_header("Location", scheme + "error#description=" + urlEscaped("余额不足"));
    return;
  }
  const std::string uid = uidOfToken(param(req, "access_token"));
  // The substitute number is chosen before the digest is computed, so an OtherOrder result carries
  // a matching digest and differs only in its order number.
  const std::string orderNumber = outcome == PayOutcome::OtherOrder ? "19999999999999999" : param(req, "order_number");
  const std::string amount = param(req, "amount");
  std::string encode = md5Hex(service.payTestFlag() + "true" + uid + param(req, "app_id") + orderNumber + amount +
                              service.payPassword());
  // Hashing the digest again keeps the usual form of an MD5 hex string while changing its value.
  if (outcome == PayOutcome::WrongEncode) encode = md5Hex("tampered" + encode);
  const std::string submitted = repair ? param(req, "fix_time") : param(req, "submitTime");
  res.status = 302;
  // The submitted time gets three zeros appended as text, so "1400000000" becomes "1400000000000".
  res.set_header("Location", scheme + "success#amount=" + amount + "&order_number=" + orderNumber +
                                 "&orderedTime=" + submitted + "000&payStatusCode=100&bid=B" + orderNumber +
                                 "&serverStatus=" + urlEscaped("支付成功") + "&payment=" + urlEscaped("人人豆") +
                                 "&payResultEncode=" + encode);
}

}  // namespace

void RenrenService::addPayRoutes(HttpStandin& server) {
  server.post("/spay/appStatus", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    appStatus(*this, req, res);
  });
  // Pointers to the two registration methods let one loop body add each path for GET and for POST.
  for (auto add : {&HttpStandin::get, &HttpStandin::post}) {
    (server.*add)("/spay/iphone/test/submitOrder", [this](const httplib::Request& req, httplib::Response& res,
                                                          const RouteContext&) { submitOrder(*this, req, res); });
    (server.*add)("/spay/iphone/test/fixOrder", [this](const httplib::Request& req, httplib::Response& res,
                                                       const RouteContext&) { fixOrder(*this, req, res); });
    (server.*add)("/pay/main/ui/entry/deposit/payment.do", [](const httplib::Request&, httplib::Response& res,
                                                              const RouteContext&) { page(res, "<p>充值</p>"); });
  }
  server.post("/spay/result", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    result(*this, req, res);
  });
}

}  // namespace standins::renren
