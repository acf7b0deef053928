#include "partners/tencent-weibo/WBDataManager.h"

#include <charconv>
#include <random>
#include <sstream>

#include "kit/Clock.h"
#include "kit/Image.h"
#include "kit/Log.h"
#include "kit/Pasteboard.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/Application.h"
#include "partners/tencent-weibo/TMEncryption.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace WBDataManager {
namespace {

constexpr const char* kAppUrl = "tencentweibo://sdk";
constexpr const char* kOldestUsableVersion = "3.9.5";

// Kept between the request and its reply: the reply is signed with the secret of the request.
struct PendingLogin {
    bool pending = false;
    std::string appKey;
    std::string appSecret;
};
PendingLogin& pendingLogin() {
    static PendingLogin state;
    return state;
}

AppIdentity& identity() {
    static AppIdentity value;
    return value;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

long long leadingInteger(const std::string& text) {
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::shared_ptr<kit::Pasteboard> exchangeBoard() {
    auto board = kit::Pasteboard::withName(tencentweibo::settings::exchangeBoard.string(), false);
    return board ? *board : nullptr;
}

std::string iconPng() {
    if (!identity().iconPng.empty()) return identity().iconPng;
    auto icon = kit::Image::named("Icon.png");
    if (!icon) return {};
    return icon->encodePng().value_or("");
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void setAppIdentity(AppIdentity value) { identity() = std::move(value); }
const AppIdentity& appIdentity() { return identity(); }

int compareVersion(const std::string& a, const std::string& b) {
    auto components = [](const std::string& text) {
        std::vector<long long> parts;
        std::stringstream in(text);
        for (std::string part; std::getline(in, part, '.');) parts.push_back(leadingInteger(part));
        if (text.empty() || text.back() == '.') parts.push_back(0);
        return parts;
    };
    const auto first = components(a);
    const auto second = components(b);
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i >= second.size()) return first[i] > 0 ? 1 : 0;
        if (first[i] != second[i]) return first[i] > second[i] ? 1 : -1;
    }
    for (std::size_t i = first.size(); i < second.size(); ++i)
        if (second[i] >= 1) return -1;
    return 0;
}

int errCodeFromWeiboErr(int code) {
    switch (code) {
        case 2: case 3: case 4: case 5: return -4;
        case 201: case 205: return -3;
        case 202: case 203: return -5;
        case 204: return -2;
        default: return -1;
    }
}

bool isWeiboAppSupport() {
    auto board = exchangeBoard();
    if (!board) return false;
    const auto strings = board->strings();
    if (strings.empty()) return false;
    const std::string version = strings.front().substr(0, strings.front().find('\n'));
    if (compareVersion(version, kOldestUsableVersion) < 0) return false;
    auto* application = kit::Application::shared();
    return application && application->canOpenUrl(kAppUrl);
}

std::string requestSignature(const std::string& appKey, std::int64_t time, std::uint32_t random,
                             const std::string& appSecret) {
    return TMEncryption::hmacSha1Base64(appSecret, appKey + std::to_string(time) + std::to_string(random) + "1");
}

std::string requestText(const LoginRequest& r, const std::string& appSecret) {
    return "sdklogin\n" + r.appKey + "\n" + std::to_string(r.time) + "\n" + std::to_string(r.random) + "\n1\n" +
           requestSignature(r.appKey, r.time, r.random, appSecret) + "\n" + r.bundleIdentifier + "\n" + r.iconDigest +
           "\n" + r.appName + "\n" + r.reserver;
}

bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver) {
    if (!isWeiboAppSupport()) return false;
    auto board = exchangeBoard();
    if (!board) return false;
    const std::string icon = iconPng();
    LoginRequest request{appKey,
                         kit::wholeSecondsSince1970(),
                         static_cast<std::uint32_t>(std::random_device{}()),
                         identity().bundleIdentifier,
                         TMEncryption::NSData_MD5(icon),
                         identity().name,
                         reserver};
    auto enciphered =
        TMEncryption::stringEncryption(requestText(request, appSecret), tencentweibo::settings::requestKey.string());
    if (!enciphered) return false;
    kit::Pasteboard::Item first{{kit::Pasteboard::kPlainTextType, board->string().value_or("")}};
    if (!icon.empty()) first[kit::Pasteboard::kPngType] = icon;
    kit::Pasteboard::Item second{{kit::Pasteboard::kPlainTextType, *enciphered}};
    if (!board->setItems({first, second})) return false;
    pendingLogin() = {true, appKey, appSecret};
    auto* application = kit::Application::shared();
    const bool opened = application && application->openUrl(kAppUrl);
    if (!opened) pendingLogin().pending = false;
    return opened;
}

std::optional<LoginReply> parseLoginReply(const std::string& text, const std::string& appSecret) {
    const auto lines = splitLines(text);
    if (lines.size() < 3 || lines[0] != "wblogin") return std::nullopt;
    LoginReply reply;
    const long long code = leadingInteger(lines[1]);
    if (code != 0) {
        reply.code = errCodeFromWeiboErr(static_cast<int>(code));
        reply.message = lines[2];
        return reply;
    }
    if (lines.size() < 10) return std::nullopt;
    // The app signs lines 3 and 4 only: that is the exchange's format.
    if (TMEncryption::hmacSha1Base64(appSecret, lines[2] + lines[3]) != lines[4]) return std::nullopt;
    reply.success = true;
    reply.token.openid = lines[5];
    reply.token.accessToken = lines[6];
    std::uint32_t expires = 0;
    std::from_chars(lines[7].data(), lines[7].data() + lines[7].size(), expires);
    reply.token.expires = expires;
    reply.token.refreshToken = lines[8];
    reply.name = lines[9];
    if (lines.size() >= 13) {
        reply.token.omasToken = lines[10];
        reply.token.omasKey = lines[11];
        if (!lines[12].empty()) reply.token.reserver = lines[12];
    }
    return reply;
}

bool handleOpenURL(const std::string& url, WBApiDelegate* delegate) {
    PendingLogin& state = pendingLogin();
    if (!state.pending || kit::UrlSchemes::schemeOf(url) != lowerCase("wb" + state.appKey)) return false;
    if (!isWeiboAppSupport()) return false;
    auto board = exchangeBoard();
    const auto strings = board ? board->strings() : std::vector<std::string>{};
    if (strings.size() < 2) return false;
    auto text = TMEncryption::stringDecryption(strings[1], tencentweibo::settings::replyKey.string());
    if (!text) return false;
    auto reply = parseLoginReply(*text, state.appSecret);
    if (!reply) return false;
    state.pending = false;
    if (!delegate) return true;
    if (reply->success) delegate->onLoginSuccessed(reply->name, reply->token);
    else delegate->onLoginFailed(reply->code, reply->message);
    return true;
}

bool isLoginPending() { return pendingLogin().pending; }
void resetLoginState() { pendingLogin() = {}; }

}  // namespace WBDataManager

namespace WBApi {

bool isWeiboAppSupport() { return WBDataManager::isWeiboAppSupport(); }
bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver) {
    return WBDataManager::loginApp(appKey, appSecret, reserver);
}
bool handleOpenURL(const std::string& url, WBApiDelegate* delegate) { return WBDataManager::handleOpenURL(url, delegate); }
std::string getWBAppInstallUrl() { return "https://apps.lumora.example.com/cn/app/id370130751"; }

}  // namespace WBApi
