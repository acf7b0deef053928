/*
 * Copies a recipe field by field between its list form and its detail-screen form, in both
 * directions. Each recipe function passes its steps one at a time to the matching step function,
 * which keeps their order. The results are independent copies, so changing one leaves its source
 * alone. A field added to both structs has to be added to both recipe functions, or it is silently
 * left empty.
 */
#include "model/CookbookDetail.h"

#include "model/StringHelper.h"

#include <string>

// The order text is read by its leading number, so "02" and "2 " both give 2 and come back from
// toCookItemStep as "2".
markingStep toMarkingStep(const CookItemStep& step) {
  return markingStep{.markingOrder = longValue(step.makingOrder),
                     .markingDetail = step.makingDetail,
                     .markingImage = step.makingImages};
}

CookItemStep toCookItemStep(const markingStep& step) {
  return CookItemStep{.makingOrder = std::to_string(step.markingOrder),
                      .makingDetail = step.markingDetail,
                      .makingImages = step.markingImage};
}

CookbookDetail toCookbookDetail(const CookItem& item) {
  CookbookDetail detail;
  detail.cookbookID = item.cbId;
  detail.userID = item.userId;
  detail.userIcon = item.userIcon;
  detail.cookbookName = item.cbName;
  detail.cookbookMiddlePic = item.cbMiddlePic;
  detail.cookbookSmallPic = item.cbSmallPic;
  detail.cookbookBrief = item.cbBrief;
  detail.prepareList = item.preparesList;
  detail.tipList = item.tipsList;
  detail.makeTime = item.makeTime;
  detail.effectList = item.effectList;
  detail.stepList.reserve(item.stepList.size());
  for (const auto& step : item.stepList) {
    detail.stepList.push_back(toMarkingStep(step));
  }
  return detail;
}

CookItem toCookItem(const CookbookDetail& detail) {
  CookItem item;
  item.cbId = detail.cookbookID;
  item.userId = detail.userID;
  item.userIcon = detail.userIcon;
  item.cbName = detail.cookbookName;
  item.cbMiddlePic = detail.cookbookMiddlePic;
  item.cbSmallPic = detail.cookbookSmallPic;
  item.cbBrief = detail.cookbookBrief;
  item.preparesList = detail.prepareList;
  item.tipsList = detail.tipList;
  item.makeTime = detail.makeTime;
  item.effectList = detail.effectList;
  item.stepList.reserve(detail.stepList.size());
  for (const auto& step : detail.stepList) {
    item.stepList.push_back(toCookItemStep(step));
  }
  return item;
}
