/*
 * Runs two HTTP servers with identical routes over one set of shared state: log, misbehaviour
 * switches, community and update offer. Routes are added in the constructor, before either server
 * can be started, and the destructor stops both.
 */
#include "recipe/RecipeService.h"

#include "recipe/Routes.h"

namespace standins::recipe {

RecipeService::RecipeService(std::filesystem::path dataDir)
    : dataDir_(std::move(dataDir)),
      wifi_(std::make_unique<HttpStandin>("recipe-wifi", log_, misbehaviours_)),
      wwan_(std::make_unique<HttpStandin>("recipe-wwan", log_, misbehaviours_)) {
  // Runs in the body, when the members the routes refer to already exist.
  addRoutes(*wifi_);
  addRoutes(*wwan_);
}

RecipeService::~RecipeService() { stop(); }

void RecipeService::addRoutes(HttpStandin& server) {
  addListRoutes(server, *this);
  addSearchRoutes(server, *this);
  addUserRoutes(server, *this);
  addUpdateRoutes(server, *this);
  addStatisticsRoutes(server, *this);
  addPictureRoutes(server, *this);
  addPageRoutes(server, *this);
  addStoreRoutes(server, *this);
  addCommunityRoutes(server, *this);
  addFollowRoutes(server, *this);
  addSpeechPageRoutes(server, *this);
}

bool RecipeService::start(int wifiPort, int wwanPort) {
  if (wifi_->start(wifiPort) < 0) return false;
  // Both or none: the first server is stopped again when the second cannot start.
  if (wwan_->start(wwanPort) < 0) {
    wifi_->stop();
    return false;
  }
  return true;
}

void RecipeService::stop() {
  misbehaviours_.clear();
  wifi_->stop();
  wwan_->stop();
}

int RecipeService::wifiPort() const { return wifi_->port(); }
int RecipeService::wwanPort() const { return wwan_->port(); }

UpdateOffer RecipeService::updateOffer() const {
  // Handlers get a copy, so a later change cannot touch an offer in use.
  std::lock_guard lock(offerMutex_);
  return offer_;
}

void RecipeService::setUpdateOffer(UpdateOffer offer) {
  std::lock_guard lock(offerMutex_);
  offer_ = std::move(offer);
}

}  // namespace standins::recipe
