#include "net/VanuUtils.h"

#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "store/PlainFileName.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <initializer_list>

namespace {

constexpr const char* kUidKey = "vanu_uid";
constexpr const char* kPswKey = "vanu_psw";
constexpr const char* kPasswordKey = "vanu_password";
constexpr const char* kNameKey = "vanu_name";
constexpr const char* kTypeKey = "vanu_type";

std::string tokenOf(std::initializer_list<std::string_view> fields) {
    std::string text;
    for (auto field : fields) text.append(field);
    text.append(kit::Settings::string("vanu.token_salt"));
    return md5(text);
}

std::optional<std::filesystem::path> userDatabasePath(const std::string& userId) {
    if (!isPlainFileName(userId + ".db")) return std::nullopt;
    auto path = kit::Paths::documents() / "user" / (userId + ".db");
    if (!kit::files::exists(path)) return std::nullopt;
    return path;
}

// Ids are numbers: bound as an integer when they are one, so a match works whether the column holds
// integers or texts.
void bindUserId(SQLite::Statement& statement, const std::string& userId) {
    const bool allDigits =
        !userId.empty() && userId.size() < 19 && userId.find_first_not_of("0123456789") == std::string::npos;
    if (allDigits) {
        statement.bind(1, static_cast<std::int64_t>(std::stoll(userId)));
    } else {
        statement.bind(1, userId);
    }
}

}  // namespace

bool VanuUtils::isLogin() {
    return !loginId().empty();
}

bool VanuUtils::saveUserId(const std::string& userId, const std::string& password, const std::string& userName,
                           const std::string& loginType) {
    auto& defaults = kit::UserDefaults::standard();
    defaults.set(kUidKey, userId);
    defaults.set(kPswKey, std::string());  // the password itself lives in the keychain
    defaults.set(kPasswordKey, md5(password));
    defaults.set(kNameKey, userName);
    defaults.set(kTypeKey, loginType);
    auto stored = kit::Keychain::setSecret(kPasswordService, kPasswordAccount, password);
    if (!stored) kit::log(kit::LogLevel::Error, "cannot keep the password: %s", stored.error().describe().c_str());
    return defaults.synchronize().has_value() && stored.has_value();
}

void VanuUtils::clearUserLoginData() {
    auto& defaults = kit::UserDefaults::standard();
    for (const char* key : {kUidKey, kPswKey, kPasswordKey, kNameKey, kTypeKey}) defaults.set(key, std::string());
    (void)kit::Keychain::removeSecret(kPasswordService, kPasswordAccount);
    (void)defaults.synchronize();
}

std::string VanuUtils::loginId() {
    return kit::UserDefaults::standard().stringForKey(kUidKey);
}

std::string VanuUtils::username() {
    return kit::UserDefaults::standard().stringForKey(kNameKey);
}

std::string VanuUtils::password() {
    auto secret = kit::Keychain::secret(kPasswordService, kPasswordAccount);
    return secret ? *secret : std::string();
}

std::optional<UserInfo> VanuUtils::loginUserInfo(const std::string& userId) {
    auto path = userDatabasePath(userId);
    if (!path) return std::nullopt;
    auto db = store::openDatabase(*path, /*create=*/false);
    if (!db) return std::nullopt;
    try {
        SQLite::Statement query(*db,
                                "select userId, nickName, userName, userIcon, sex, age, city, signature, statusCnt, "
                                "blogCnt, followCnt, followedCnt, rtCnt, lid, credit from user where userId = ?");
        bindUserId(query, userId);
        if (!query.executeStep()) return std::nullopt;
        UserInfo user;
        std::string* fields[] = {&user.userId,  &user.userName,   &user.userName2, &user.userIcon,
                                 &user.sex,     &user.age,        &user.city,      &user.signature,
                                 &user.blogCnt, &user.articleCnt, &user.followCnt, &user.followedCnt,
                                 &user.rt_num,  &user.locationId, &user.credit};
        for (int i = 0; i < static_cast<int>(std::size(fields)); ++i) *fields[i] = query.getColumn(i).getString();
        return user;
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Warning, "user database: %s", error.what());
        return std::nullopt;
    }
}

bool VanuUtils::saveUserInfoToDb(const UserInfo& user) {
    auto path = userDatabasePath(user.userId);
    if (!path) return false;
    auto db = store::openDatabase(*path, /*create=*/false);
    if (!db) return false;
    try {
        SQLite::Statement replace(*db,
                                  "replace into user (userId,userName,nickName,userIcon,sex,age,city,signature,"
                                  "statusCnt,blogCnt,followCnt,followedCnt,rtCnt,lid,credit) "
                                  "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        const std::string* values[] = {&user.userId,  &user.userName2,  &user.userName,  &user.userIcon,
                                       &user.sex,     &user.age,        &user.city,      &user.signature,
                                       &user.blogCnt, &user.articleCnt, &user.followCnt, &user.followedCnt,
                                       &user.rt_num,  &user.locationId, &user.credit};
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i) replace.bind(i + 1, *values[i]);
        replace.exec();
        return true;
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Warning, "user database: %s", error.what());
        return false;
    }
}

std::optional<std::string> VanuUtils::getCachedData(const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        if (auto data = DiskCache::sharedCache().dataForKey(md5(url))) return data;
    }
    return std::nullopt;
}

std::string VanuUtils::tokenOfDeleteMessage(const std::string& messageId, const std::string& uid) {
    return tokenOf({uid, messageId});
}

std::string VanuUtils::tokenOfPostStatus(const std::string& uid, const std::string& cid, const std::string& content) {
    return tokenOf({uid, cid, content});
}

std::string VanuUtils::tokenOfComment(const std::string& uid, const std::string& sid, const std::string& content) {
    return tokenOf({uid, sid, content});
}

std::string VanuUtils::tokenOfDeleteStatus(const std::string& first, const std::string& bid) {
    return tokenOf({first, bid});
}

std::string VanuUtils::tokenOfCancelPush(const std::string& first, const std::string& cid) {
    return tokenOf({first, cid});
}

std::string VanuUtils::tokenOfRegister(const std::string& account, const std::string& password) {
    return tokenOf({account, password});
}
