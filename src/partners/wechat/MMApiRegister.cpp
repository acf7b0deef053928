/*
 * Builds this app's entry for the board WeChat reads and merges it into what is already there. The
 * package details live in one process-wide record, which setBundleInfo has to fill before
 * registerApp runs. From there registerApp reads the board's dictionary, has buildAppDictionary
 * make the entry with the icon that getIconString picks, and writes the whole dictionary back only
 * if the entry differs.
 */
#include "partners/wechat/MMApiRegister.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "partners/wechat/AppCommunicate.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/WeChatApiUtil.h"

namespace MMApiRegister {
namespace {

WXAppBundleInfo& info() {
  // Until setBundleInfo is called, icons are looked for in the resources folder and the entry has
  // neither identifier nor name.
  static WXAppBundleInfo bundle{kit::Paths::resources().string(), {}, {}, {}, std::nullopt, {}};
  return bundle;
}

std::string inBundle(const std::string& file) { return info().bundleFolder + "/" + file; }

}  // namespace

void setBundleInfo(WXAppBundleInfo bundle) { info() = std::move(bundle); }
const WXAppBundleInfo& bundleInfo() { return info(); }

std::string getRegisterPasteboardName() { return "wechat_register"; }

std::optional<kit::Dictionary> getRegisterDictionary(const kit::Pasteboard& pasteboard) {
  auto data = pasteboard.dataForType(AppCommunicate::kContentType);
  if (!data) return std::nullopt;
  auto list = wechat::plist::read(*data);
  if (!list || !list->asDictionary()) return std::nullopt;
  return *list->asDictionary();
}

std::string getIconString() {
  const bool doubled = WeChatApiUtil::is2xScreen();
  const std::string fallback = doubled ? "Icon@2x.png" : "Icon.png";
  const auto& bundle = info();
  if (bundle.iconFiles) {
    const auto& files = *bundle.iconFiles;
    // An empty list is not the same as no list: it goes straight to the default name and iconFile
    // is not consulted.
    if (files.empty()) return inBundle(fallback);
    for (const auto& file : files)
      if ((file.find("@2x") != std::string::npos) == doubled) return inBundle(file);
    return inBundle(files.back());
  }
  return inBundle(bundle.iconFile.empty() ? fallback : bundle.iconFile);
}

kit::Dictionary buildAppDictionary(const std::string& appId) {
  kit::Dictionary entry;
  auto icon = kit::files::readAll(getIconString());
  // An icon that cannot be read is replaced by the plain one; if that fails too, the entry goes
  // out without "appIcon" and registration continues.
  if (!icon) icon = kit::files::readAll(inBundle("Icon.png"));
  if (icon) entry["appIcon"] = kit::Bytes{std::move(*icon)};
  const auto& bundle = info();
  if (!bundle.identifier.empty()) entry["appIdentifier"] = bundle.identifier;
  const std::string& name = bundle.displayName.empty() ? bundle.name : bundle.displayName;
  if (!name.empty()) entry["appName"] = name;
  entry["appID"] = appId;
  return entry;
}

bool registerApp(const std::string& appId) {
  if (appId.empty()) return false;
  auto pasteboard = kit::Pasteboard::withName(getRegisterPasteboardName(), true);
  if (!pasteboard) return false;
  // Starts from the entries already on the board so that other apps' registrations survive the
  // write; a board without a readable dictionary starts empty.
  kit::Dictionary all = getRegisterDictionary(**pasteboard).value_or(kit::Dictionary{});
  kit::Value entry(buildAppDictionary(appId));
  // Registered already with the same details (every launch but the first after an update): the
  // board stays as it is, which spares the launch a write and its flush to disk.
  if (auto it = all.find(appId); it != all.end() && it->second == entry) return true;
  all[appId] = std::move(entry);
  auto bytes = wechat::plist::write(all);
  return bytes && (*pasteboard)->setData(AppCommunicate::kContentType, std::move(*bytes)).has_value();
}

}  // namespace MMApiRegister
