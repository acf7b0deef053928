/*
 * Maps service results and URL errors onto one small set of client codes. translateServerCode and
 * filterURLErrorCode choose the code, openSDKErrorWithCode adds the message and builds the error
 * map, and apiResponse reads such a map back into a response.
 */
#include "partners/qq-connect/TCOpenSDKErrorUtil.h"

#include <map>

namespace TCOpenSDKErrorUtil {
namespace {

const std::map<int, std::string>& messages() {
  static const std::map<int, std::string> table = {
      {-2, "不支持的接口"},
      {0, "操作成功"},
      {1, "未知错误"},
      {2, "用户取消"},
      {3, "请重新登录"},
      {4, "应用没有操作权限"},
      {5, "网络异常或没有网络"},
      {6, "URL格式或协议错误"},
      {7, "解析数据出错"},
      {8, "传入参数有误"},
      {9, "连接超时"},
      {10, "安全问题"},
      {11, "文件读写错误"},
      {12, "服务器端错误"},
      {13, "页面错误"},
      {14, "已发出，未收到回复"},
      {65536, "设置头像图片过大, 需要小于(3264 * 2448)"},
  };
  return table;
}

bool between(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

std::optional<std::string> openSDKErrorMsgForErrorCode(int code) {
  auto it = messages().find(code);
  if (it == messages().end()) return std::nullopt;
  return it->second;
}

kit::Dictionary openSDKErrorWithCode(int code, const std::optional<kit::Value>& extraInfo) {
  auto message = openSDKErrorMsgForErrorCode(code);
  if (!message) {
    // The code changes together with the message so that "ret" and "msg" agree: 77 gives 1 with
    // "未知错误". The table must keep its entry for 1, since the message is dereferenced below.
    code = 1;
    message = openSDKErrorMsgForErrorCode(1);
  }
  kit::Dictionary error{{"ret", code}, {"msg", *message}};
  if (extraInfo) error[kTCOpenSDKErrorExtraInfoKey] = *extraInfo;
  return error;
}

// Codes not listed become 8, not the unknown error 1: 100030 gives 3, 100031 gives 4 and 100016
// gives 8.
int translateServerCode(long long serverCode) {
  if (serverCode == 0) return 0;
  switch (serverCode) {
    case 100014:
    case 100015:
    case 100023:
    case 100024:
    case 100025:
    case 100026:
    case 100027:
    case 100030:
      return 3;
    case 100031:
      return 4;
    default:
      return 8;
  }
}

kit::Dictionary openSDKErrorWithCommonServerCode(long long serverCode, const std::optional<kit::Value>& extraInfo) {
  return openSDKErrorWithCode(translateServerCode(serverCode), extraInfo);
}

int filterURLErrorCode(int code) {
  if (code == -1000 || code == -1002) return 6;
  if (code == -1001) return 9;
  // Must stay ahead of the next test, whose range from -1006 to -1003 also holds -1005 and would
  // turn it into 5.
  if (code == -1005) return 14;  // sent whole, no answer: not "no network", the service may have acted
  if (between(code, -1006, -1003) || code == -1009 || between(code, -1020, -1018)) return 5;
  if (code == -1007 || code == -1010 || code == -1011 || code == -1014) return 12;
  if (code == -1008 || code == -1021 || between(code, -1103, -1100) || between(code, -3007, -3000)) return 11;
  if (code == -1012 || code == -1013 || between(code, -1206, -1200) || code == -2000) return 10;
  if (between(code, -1017, -1015)) return 7;
  return 1;
}

kit::Dictionary openSDKErrorFromOSError(const TencentError& error) {
  // Another domain may use the same numbers with other meanings, so its codes are not looked up.
  const int code = error.domain == kTencentUrlErrorDomain ? filterURLErrorCode(error.code) : 1;
  return openSDKErrorWithCode(code, kit::Value(error.userInfo));
}

std::optional<APIResponse> apiResponse(const kit::Value& errorMap) {
  if (!errorMap.asDictionary()) return std::nullopt;
  APIResponse response;
  const kit::Value* ret = errorMap.find("ret");
  const kit::Value* msg = errorMap.find("msg");
  // "ret" has to be a number by type as well: a text "3" ends in the else branch with code 1.
  if (ret && ret->asInteger() &&
      (ret->type() == kit::Value::Type::Integer || ret->type() == kit::Value::Type::Double)) {
    response.detailRetCode = static_cast<std::int32_t>(*ret->asInteger());
    response.errorMsg = msg && msg->asString() ? *msg->asString() : std::string();
  } else {
    response.detailRetCode = 1;
    response.errorMsg = "未知错误";
  }
  return response;
}

// The dereference holds because openSDKErrorWithCode returns a map for any code.
APIResponse apiResponseFromErrorCode(int code) { return *apiResponse(kit::Value(openSDKErrorWithCode(code))); }

void apiResponseConvert(APIResponse& response) {
  const kit::Value* ret = response.jsonResponse.find("ret");
  // Without a usable "ret" the response keeps what it had. A "ret" of 100014 sets detailRetCode to
  // 3 and errorMsg to "请重新登录"; jsonResponse keeps the service's own number.
  if (!ret || !ret->asInteger()) return;
  auto converted = apiResponse(kit::Value(openSDKErrorWithCommonServerCode(*ret->asInteger())));
  response.detailRetCode = converted->detailRetCode;
  response.errorMsg = converted->errorMsg;
}

}  // namespace TCOpenSDKErrorUtil
