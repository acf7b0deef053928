#pragma once
// What the QQ app bridge talks to: the log-in delegate of an app log-in, the session delegate (a
// story's answer) and the facade that owns the session (token, open id, expiry, URLs that are no
// answer of the QQ Zone app). Abstract classes with empty default bodies; each holds the guard the
// bridge watches, so a delegate that is gone is told nothing.

#include <optional>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"

class TencentLoginDelegate {
public:
    virtual ~TencentLoginDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool /*cancelled*/) {}
    virtual void tencentDidNotNetWork() {}
    const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

private:
    kit::LifeGuard lifeGuard_;
};

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void sendStoryResponse(const APIResponse&) {}
    const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

private:
    kit::LifeGuard lifeGuard_;
};

// The facade as the bridge sees it.
class OpenApiFacade {
public:
    virtual ~OpenApiFacade() = default;
    virtual std::string appId() const = 0;
    virtual std::optional<std::string> openId() const = 0;
    virtual std::optional<std::string> accessToken() const = 0;
    virtual std::optional<kit::Date> expirationDate() const = 0;
    virtual void setOpenId(std::optional<std::string> openId) = 0;
    virtual void setAccessToken(std::optional<std::string> token) = 0;
    virtual void setExpirationDate(std::optional<kit::Date> date) = 0;
    // A URL of the app's "tencent" scheme that is no answer of the QQ Zone app.
    virtual bool handleOpenURL(const std::string& url) = 0;
    const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

private:
    kit::LifeGuard lifeGuard_;
};
