#include "support/SampleRecipe.h"

namespace testsupport {

CookItem sampleRecipe(const std::string& id) {
  CookItem item;
  item.userId = "7";
  item.userName = "吴师傅";
  item.userIcon = "http://pics/u7.png";
  item.addTime = "2012-05-01 10:00:00";
  item.isChef = "1";
  item.cbId = id;
  item.cbName = "红烧肉";
  item.cbBrief = "it's \"slow\"";
  item.cbMiddlePic = "http://pics/" + id + "m.jpg";
  item.cbSmallPic = "http://pics/" + id + "s.jpg";
  item.preparesList = {"五花肉:500g", "冰糖:30g"};
  item.doneList = {"冰糖:30g"};
  item.stepList = {{"1", "焯水", "http://pics/1.jpg"}, {"2", "收汁", ""}};
  item.tipsList = {"小火"};
  item.makeTime = "90";
  item.effectList = {"暖胃"};
  return item;
}

}  // namespace testsupport
