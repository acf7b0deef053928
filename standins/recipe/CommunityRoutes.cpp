// The Vanu community: sign-up (with and without captcha) and the two microblog post services.
// Replies are XML documents with `result` and, on a refusal, a `message`.

#include <httplib.h>

#include "common/Digest.h"
#include "recipe/CaptchaPicture.h"
#include "recipe/Community.h"
#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

namespace {

// A form field of a url-encoded or a multipart body.
std::string field(const httplib::Request& req, const RouteContext& context, const char* name) {
  // Request parameters win over multipart parts. A part with a file name is skipped, so an
  // uploaded file cannot stand in for a text field, and a missing field comes back as an empty
  // string.
  if (req.has_param(name)) return req.get_param_value(name);
  for (const auto& part : context.parts) {
    if (part.name == name && part.fileName.empty()) return part.content;
  }
  return {};
}

// The first part named "picture" decides: it needs both a file name and the type image/jpeg.
bool hasPicturePart(const RouteContext& context) {
  for (const auto& part : context.parts) {
    if (part.name == "picture") return !part.fileName.empty() && part.contentType == "image/jpeg";
  }
  return true;  // none sent: fine
}

// Result codes are passed as text because their leading zeros are part of the reply.
void refuse(httplib::Response& res, const char* result, const std::string& message) {
  sendXml(res, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml>" + element("result", result) +
                   element("message", message) + "</xml>");
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "小厨" is six bytes but two
// characters.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xc0) != 0x80;
  return n;
}

// Bad input as the service sees it: a missing field, an address without "@", a password outside
// 3 to 32 characters.
std::string inputProblem(const std::string& email, const std::string& pass, const std::string& nick) {
  // The first problem found is the one reported; an empty answer means the input is fine.
  if (email.empty() || email.find('@') == std::string::npos) return "Email不合法";
  if (pass.empty() || characters(pass) < 3 || characters(pass) > 32) return "密码不合法";
  if (nick.empty()) return "请输入昵称";
  return {};
}

// Shared end of both sign-up routes, which check the input first. The account is stored before the
// fault is looked at, so after a ResultFail the same e-mail is refused with 0003.
void signUp(Community& community, httplib::Response& res, const RouteContext& context, const std::string& email,
            const std::string& pass, const std::string& nick) {
  std::string refusal;
  auto account = community.createAccount(email, pass, nick, refusal);
  if (!account) return refuse(res, "0003", refusal);
  if (context.fault == Fault::ResultFail) return refuse(res, "0001", "注册失败");
  sendXml(res, xmlDocument(context, element("vanu-id", account->vanuId) + element("message", "注册成功")));
}

// Runs the checks in a fixed order, user, digest, content, place, picture, and answers with the
// first that fails. A blog id is drawn only once all have passed, so refused posts leave no gaps
// in the numbers.
void post(Community& community, const httplib::Request& req, httplib::Response& res, const RouteContext& context,
          bool withResource) {
  const std::string uid = field(req, context, "uid");
  if (!community.knowsUser(uid)) return refuse(res, "0005", "用户不存在");
  // A post that carries the password digest must carry the right one; posts without it pass.
  if (const std::string pass = field(req, context, "pass"); !pass.empty() && !community.checkDigest(uid, pass)) {
    return refuse(res, "4000", "密码错误");
  }
  if (field(req, context, "content").empty()) return refuse(res, "0004", "内容不能为空");
  // Only weibo_post has this rule; coordinates without a place name pass.
  if (withResource && field(req, context, "location_name").size() && field(req, context, "gps").empty()) {
    return refuse(res, "0004", "location_name without gps");
  }
  if (!hasPicturePart(context)) return refuse(res, "0004", "picture must be a JPEG file part");
  if (context.fault == Fault::ResultFail) return refuse(res, "0001", "发送失败");
  sendXml(res, xmlDocument(context, element("blog-id", community.newBlogId())));
}

// The inline log-in: by `name` (e-mail or nick) or by `uid`, with the unsalted digest as `pass`.
void logIn(Community& community, const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
  const std::string name = textParam(req, "name"), uid = textParam(req, "uid"), pass = textParam(req, "pass");
  if ((name.empty() && uid.empty()) || pass.empty()) return refuse(res, "4000", "用户名或密码错误");
  // When both are given, `name` decides and `uid` is ignored.
  auto account = community.logIn(name, uid, pass);
  if (!account) return refuse(res, "4000", "用户名或密码错误");
  // The look-up has already succeeded here, so a one-shot log-in id is used up even when the fault
  // hides it.
  if (context.fault == Fault::ResultFail) return refuse(res, "0001", "登录失败");
  sendXml(res, xmlDocument(context, element("vanu-id", account->vanuId)));
}

}  // namespace

// The handlers keep a reference to the service's community, so the service must outlive their use.
// Paths are patterns, hence the escaped dots.
void addCommunityRoutes(HttpStandin& server, RecipeService& service) {
  Community& community = service.community();
  const std::string base = std::string(kPathPrefix) + "MobileAPI/";
  server.post(base + "User/registe_v2\\.php",
              [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                const std::string email = field(req, context, "email"), pass = field(req, context, "pass"),
                                  nick = field(req, context, "nick"), token = field(req, context, "token");
                if (auto problem = inputProblem(email, pass, nick); !problem.empty()) {
                  return refuse(res, "0004", problem);
                }
                // The digest covers e-mail, password and salt joined without separators, in this
                // order; the nick is not part of it. Missing fields were answered with 0004 above,
                // so 0002 means that complete input came with the wrong token.
                if (token != md5Hex(email + pass + kCommunitySalt)) return refuse(res, "0002", "token错误");
                signUp(community, res, context, email, pass, nick);
              });
  server.post(base + "User/registe\\.php",
              [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                const std::string email = field(req, context, "email"), pass = field(req, context, "pass");
                // This form has no nick, so the e-mail takes its place here and in the new
                // account.
                if (auto problem = inputProblem(email, pass, email); !problem.empty()) {
                  return refuse(res, "0004", problem);
                }
                // Checked after the input because a match uses the captcha up: a malformed e-mail
                // does not cost the user the captcha, but an e-mail already taken does.
                if (!community.checkCaptcha(field(req, context, "verify_id"), field(req, context, "verify_code"))) {
                  return refuse(res, "0006", "验证码错误");
                }
                signUp(community, res, context, email, pass, email);
              });
  // The app builds the log-in path with a doubled slash after "mtmpfile"; both forms are served.
  for (const std::string& prefix : {base, std::string(kPathPrefix) + "/MobileAPI/"}) {
    // Only `community` is captured, since `prefix` is gone once the loop ends.
    server.get(prefix + "User/login_md5\\.php",
               [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                 logIn(community, req, res, context);
               });
  }
  server.get(base + "User/get_code_id\\.php",
             [&community](const httplib::Request&, httplib::Response& res, const RouteContext&) {
               // The body is the bare id, not an XML document.
               res.set_content(community.newCaptcha(), "text/plain");
             });
  server.get(base + "User/get_code_image\\.php",
             [&community](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               // Looking does not use the captcha up, so the picture can be loaded again until the
               // code is accepted; after that its id gives 404. The parameter is "verifyid" here
               // but "verify_id" in the sign-up form.
               auto code = community.captchaCode(textParam(req, "verifyid"));
               if (!code) {
                 res.status = 404;
                 return;
               }
               res.set_content(captchaPng(*code), "image/png");
             });
  server.post(base + "TinyBlog/send_blog\\.php",
              [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                post(community, req, res, context, false);
              });
  server.post(base + "TinyBlog/weibo_post\\.php",
              [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                post(community, req, res, context, true);
              });
}

}  // namespace standins::recipe
