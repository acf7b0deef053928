#include "share/ShareAccountSave.h"

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"

namespace share {

bool saveAccount(const ShareInfo& record) {
  if (ShareInfoDao().insert(record)) return true;
  kit::log(kit::LogLevel::Warning, "the %s share account could not be stored", record.provider.c_str());
  kit::AlertView::make(kAccountNotSavedTitle, kAccountNotSavedMessage, nullptr, "确定")->show();
  return false;
}

}  // namespace share
