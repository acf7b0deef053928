#pragma once
// The recipe-service stand-in run in-process on two ephemeral loopback ports, with the settings
// "recipe.host_wifi" and "recipe.host_wwan" pointing at them for the harness's lifetime.

#include <memory>
#include <string>

#include "recipe/RecipeService.h"

namespace testsupport {

class RecipeStandin {
 public:
  RecipeStandin();  // fails the current test (ADD_FAILURE) when the ports cannot be bound
  ~RecipeStandin();
  RecipeStandin(const RecipeStandin&) = delete;
  RecipeStandin& operator=(const RecipeStandin&) = delete;

  standins::recipe::RecipeService& service() { return *service_; }
  standins::RequestLog& requests() { return service_->requests(); }
  standins::Misbehaviours& misbehaviour() { return service_->misbehaviour(); }

  std::string wifiHost() const;  // "127.0.0.1:PORT"
  std::string wwanHost() const;
  // "http://<host>/rireze/mtmpfile/<path>"
  std::string url(const std::string& path, bool wwan = false) const;

 private:
  std::unique_ptr<standins::recipe::RecipeService> service_;
};

}  // namespace testsupport
