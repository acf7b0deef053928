// URLs partner apps open the app with: the Sina Weibo reply reader (every key the client reads)
// and WeChat's query reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include "partners/sina/SinaWeiboUrl.h"
#include "partners/wechat/WXUrlParams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"access_token", "uid", "remind_in", "error_code", "code", "sso_error_user_cancelled", "="})
    (void)sinaParamValueFromUrl(url, key);
  const auto query = url.find('?');
  (void)wxParseURLParams(query == std::string::npos ? url : url.substr(query + 1));
  return 0;
}
