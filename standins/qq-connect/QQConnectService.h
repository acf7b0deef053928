#pragma once
// The QQ Connect stand-in: the service's hosts on one loopback port (plain HTTP).
// - an Open API echo: any path under "/echo/" answers JSON of what it received ("method", "path",
//   "params", "files", "headers"); "/echo/reply/<name>" answers one of the bodies a client must
//   decode (see replyNames());
// - the statistics endpoint: POST "/qqconnectutil/sdk" deciphers RC4 ("rc4" or "rc4,gzip" with the
//   4-byte length checked), keeps the JSON array's events and answers its remote configuration,
//   RC4-enciphered with "Content-Encoding: rc4"; a body failing a step gets 400. GET
//   "/qqconnectutil/standin_events" lists the kept events in order.
// RC4 and the framing are written here on their own, not shared with the app.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace standins::qqconnect {

inline constexpr const char* kDefaultStatisticsKey = "e5b02c7d91f4a3068d2e7c1b5f90a4d3";

// How the statistics endpoint answers an accepted upload.
enum class StatisticsReply {
    Config,     // the configuration, RC4-enciphered, "Content-Encoding: rc4"
    PlainJson,  // the configuration as plain JSON, no Content-Encoding
    TextCfg,    // {"cfg": "text"}, enciphered
};

class QQConnectService {
public:
    QQConnectService();
    ~QQConnectService();

    bool start(int port);  // 0 picks a free port
    void stop();
    int port() const;

    RequestLog& requests() { return log_; }
    Misbehaviours& misbehaviour() { return misbehaviours_; }

    // The "cfg" object answered (JSON text). Default: {"1": {"c": {}, "v": 1, "m": md5("{}")}}.
    void setConfig(const std::string& cfgJson);
    std::string config() const;
    void setStatisticsReply(StatisticsReply reply);
    StatisticsReply statisticsReply() const;
    void setStatisticsKey(std::string key);
    std::string statisticsKey() const;

    // Events kept from accepted uploads (each as its JSON text), in order.
    std::vector<std::string> events() const;
    void keepEvents(const std::vector<std::string>& events);
    void clearEvents();

    static std::vector<std::string> replyNames();

private:
    void addRoutes(HttpStandin& server);

    RequestLog log_;
    Misbehaviours misbehaviours_;
    std::unique_ptr<HttpStandin> server_;
    mutable std::mutex mutex_;
    std::string config_;
    StatisticsReply reply_ = StatisticsReply::Config;
    std::string key_ = kDefaultStatisticsKey;
    std::vector<std::string> events_;
};

// RC4 over the bytes, in place (the published stream cipher; the key as its bytes).
void rc4(std::string& bytes, const std::string& key);

}  // namespace standins::qqconnect
