// The shopping list's picture downloads: the screen's own queue (two at a time), each address once,
// the picture read and decoded on a worker and kept in the disk cache (ui/PictureDownload).

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "net/RecipeRequest.h"
#include "screens/ListViewController.h"
#include "ui/PictureDownload.h"

bool ListViewController::checkIfNeedToDownload(const std::string& url) {
  if (url.empty()) return false;
  return imgsDownload_.insert(url).second;
}

void ListViewController::addImageUrlToQueue(const std::string& url, std::weak_ptr<kit::ImageView> entrance) {
  if (!checkIfNeedToDownload(url)) return;
  auto request = kit::HttpRequest::create(url);
  request->setCarriesNoSecret(true);  // a recipe picture: it may be served from anywhere
  net::boundAsPicture(*request);
  request->setDownloadDestination(picturedownload::newDownloadFile());
  request->setUserInfo({{"url", url}});
  request->onFinished = [this, entrance = std::move(entrance)](kit::HttpRequest& r) { requestFinished(r, entrance); };
  request->onFailed = [this](kit::HttpRequest& r) { requestFailed(r); };
  queue_->add(std::move(request));
  queue_->go(lifeGuard());
}

void ListViewController::requestFinished(kit::HttpRequest& request, std::weak_ptr<kit::ImageView> entrance) {
  // An error page or an empty reply is no picture: nothing is cached, and the address may be asked again.
  if (!picturedownload::isPictureReply(request)) return requestFailed(request);
  const std::string url = request.userInfo().at("url");
  picturedownload::readDownloadedPicture(lifeGuard(), request.downloadDestination(), md5(url),
                                         [this, url, entrance](kit::Image picture) {
                                           if (picture.isNull()) {
                                             imgsDownload_.erase(url);
                                             return;
                                           }
                                           if (auto view = entrance.lock()) view->setImage(picture);
                                         });
}

void ListViewController::requestFailed(kit::HttpRequest& request) {
  const std::string url = request.userInfo().at("url");
  kit::log(kit::LogLevel::Warning, "requestFailed: %s", url.c_str());
  picturedownload::discardDownload(request.downloadDestination());
  imgsDownload_.erase(url);
}
