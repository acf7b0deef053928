#pragma once
// The recipe record: the one form in which a recipe travels between the list replies, the
// screens and the favourites / shopping-list archives. Plain values; screens that need to share
// one record (for example to tick ingredients off in place) hold it by shared_ptr.

#include <string>
#include <vector>

struct CookItemStep {
  std::string makingOrder;   // the step number as text
  std::string makingDetail;  // the step text
  std::string makingImages;  // URL of the step picture

  bool operator==(const CookItemStep&) const = default;
};

struct CookItem {
  std::string userId;
  std::string userName;
  std::string userIcon;
  std::string addTime;
  std::string isChef;
  std::string cbId;  // the identity of the record
  std::string cbName;
  std::string cbBrief;
  std::string cbMiddlePic;
  std::string cbSmallPic;
  std::vector<std::string> preparesList;  // ingredient lines "name:amount", in reply order
  std::vector<std::string> doneList;      // ingredient lines the user ticked off
  std::vector<CookItemStep> stepList;
  std::vector<std::string> tipsList;
  std::string makeTime;
  std::vector<std::string> effectList;

  bool operator==(const CookItem&) const = default;
};
