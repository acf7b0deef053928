#pragma once
// The detail screen's form of a recipe and its conversion to and from CookItem.
// doneList, userName, addTime and isChef have no counterpart here and are lost on the way through.

#include "model/CookItem.h"

#include <string>
#include <vector>

struct markingStep {
  int markingOrder = 0;
  std::string markingDetail;
  std::string markingImage;

  bool operator==(const markingStep&) const = default;
};

struct CookbookDetail {
  std::string cookbookID;
  std::string userID;
  std::string userIcon;
  std::string cookbookName;
  std::string cookbookMiddlePic;
  std::string cookbookSmallPic;
  std::string cookbookBrief;
  std::vector<std::string> prepareList;
  std::vector<markingStep> stepList;
  std::vector<std::string> tipList;
  std::string makeTime;
  std::vector<std::string> effectList;

  bool operator==(const CookbookDetail&) const = default;
};

// A step's order text becomes its integer value (0 when it holds no number) and comes back as "%d".
markingStep toMarkingStep(const CookItemStep& step);
CookItemStep toCookItemStep(const markingStep& step);

CookbookDetail toCookbookDetail(const CookItem& item);
CookItem toCookItem(const CookbookDetail& detail);
