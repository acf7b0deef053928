#pragma once
// Paying for things in Renren beans: orders are made here, paid on the Renren pay page shown in
// the app, kept in the order store (with local memory on), listed, and sent to the repair page. A
// result counts only for the order its page was opened for and only when its "payResultEncode"
// checks out with the app's pay password; anything else reaches the application as a failure
// ("303") and leaves the stored order as it was. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "partners/renren/RODialogDelegate.h"
#include "partners/renren/ROPayOrderDao.h"
#include "partners/renren/RORequestDelegate.h"
#include "partners/renren/RenrenPayDelegates.h"

class Renren;
class ROBaseNavigationViewController;

class RenrenPay : public RORequestDelegate,
                  public RODialogDelegate,
                  public RenrenPayDialogDelegate,
                  public RenrenCheckDialogDelegate {
 public:
  // The process-wide pay status: 0 not asked yet, 2 being asked, 1 closed, 3 open.
  static int payStatus();
  // Tests: start from a status as a new process would.
  static void setPayStatus(int status);

  RenrenPay() = default;
  ~RenrenPay() override;
  // Opens the store with local memory on; asks for the pay status once per process.
  void initPayWithRenren(Renren* renren, std::string secretKey, bool localMem);

  void checkAppPayStatus();
  std::string getOrderNumber();
  std::optional<ROPayOrderInfo> makePayOrderWithOrderNum(const std::string& orderNum, int amount,
                                                         const std::string& description, const std::string& payment);
  void submitPayOrderWithOrder(const std::optional<ROPayOrderInfo>& order, std::vector<std::string> permissions,
                               kit::Guarded<RenrenPayDelegate> delegate);
  void submitPayOrderInNavigationWithOrder(const std::optional<ROPayOrderInfo>& order,
                                           std::vector<std::string> permissions,
                                           kit::Guarded<RenrenPayDelegate> delegate);
  void queryOrderListWithDelegate(kit::Guarded<RenrenPayDelegate> delegate);
  void queryOrderListInNavigationWithDelegate(kit::Guarded<RenrenPayDelegate> delegate);
  void deleteOrderList();

  std::map<std::string, std::string> prepareSubmitUrlParams(const ROPayOrderInfo& order);
  std::map<std::string, std::string> prepareRepairUrlParams(const ROPayOrderInfo& order);
  std::string makeOrderCheckCode(const ROPayOrderInfo& order) const;
  std::string getPayResultEncodeWithOrder(const ROPayOrderInfo& order, const std::string& appPayPassword) const;

  // RORequestDelegate: the pay status answer.
  void requestDidLoad(RORequest& request, const kit::Value& result) override;
  void requestDidFailWithROError(RORequest& request, const ROError& error) override;
  // RODialogDelegate: the log-in page.
  void authDialog(ROWebDialog& dialog, unsigned operateType) override;
  // RenrenPayDialogDelegate: the pay and repair pages.
  void renrenDialogPaySuccess(ROPayPage& page, const ROPayOrderInfo& order) override;
  void renrenDialogPayError(ROPayPage& page, const ROPayError& error) override;
  void renrenDialogRepairSuccess(ROPayPage& page, const ROPayOrderInfo& order) override;
  void renrenDialogRepairError(ROPayPage& page, const ROPayError& error) override;
  // RenrenCheckDialogDelegate: the order list.
  void renrenRepairOrder(const ROPayOrderInfo& order, ROCheckPage& list) override;

  ROPayOrderDao* payDao() const { return payDao_.get(); }
  Renren* renren() const { return renren_; }
  const std::optional<ROPayOrderInfo>& tempOrder() const { return tempOrder_; }
  bool isTest() const { return isTest_; }
  void setIsTest(bool test) { isTest_ = test; }
  const std::string& appSecret() const { return appSecret_; }

 private:
  void submit(const std::optional<ROPayOrderInfo>& order, std::vector<std::string> permissions,
              kit::Guarded<RenrenPayDelegate> delegate, bool navigation);
  void authorizationWithPermisson(const std::vector<std::string>& permissions, bool navigation);
  void storeOrder(ROPayOrderInfo& order);
  void showPayPage(const ROPayOrderInfo& order, bool repair, ROBaseNavigationViewController* replacing);
  // Whether a result from `page` is sound for the order the page was opened for.
  bool resultChecksOut(const ROPayPage& page, const ROPayOrderInfo& result) const;
  void completeResult(ROPayPage& page, const ROPayOrderInfo& result, bool repair);
  void tellFailure(const ROPayError& error, bool repair);
  std::string userIdFromToken() const;
  kit::Guarded<RenrenPayDialogDelegate> asPageDelegate() { return {this, lifeGuard().token()}; }

  std::unique_ptr<ROPayOrderDao> payDao_;
  Renren* renren_ = nullptr;  // the facade outlives the pay modules it makes
  std::shared_ptr<RORequest> payRequest_;
  kit::Guarded<RenrenPayDelegate> delegate_;
  std::optional<ROPayOrderInfo> tempOrder_;
  std::string appSecret_;
  bool isTest_ = false;
};
