/*
 * Builds the fixed accounts and friends that the service and its routes look up. Each list is a
 * function-local static, created on first use and then returned by constant reference, so the data
 * is the same on every call.
 */
#include <string>
#include <vector>

#include "renren/RenrenService.h"

namespace standins::renren {

const std::vector<Account>& sampleAccounts() {
  static const std::vector<Account> accounts = {
      {"demo", "demo123", 200000001, "演示用户"},
      {"chef", "chef2026", 200000002, "厨师小王"},
      {"13800138000", "phone-pass", 200000003, "手机用户"},
  };
  return accounts;
}

const std::vector<Friend>& sampleFriends() {
  static const std::vector<Friend> friends = [] {
    const std::vector<std::string> surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                               "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊",   "军",
                                            "洋", "勇", "艳", "杰",   "娟", "涛", "明", "超", "秀兰", "霞"};
    std::vector<Friend> list;
    // Ids step by 7919, from 300000000 to 302526161, and stay clear of the account uids.
    for (int i = 0; i < 320; ++i) {
      Friend f;
      f.id = 300000000LL + 7919LL * i;
      // The extra i / 20 shifts the given names by one after each round of surnames: 0 gives 王伟
      // and 20 gives 王芳. The 320 names therefore do not repeat.
      f.name = surnames[i % surnames.size()] + given[(i / surnames.size() + i) % given.size()];
      const std::string picture = "http://hdn.xnimg.cn/photos/" + std::to_string(f.id);
      f.headUrl = picture + "/head.jpg";
      // Indices 4, 13, 22 and so on keep an empty tinyUrl.
      if (i % 9 != 4) f.tinyUrl = picture + "/tiny.jpg";  // some have no picture
      list.push_back(std::move(f));
    }
    return list;
  }();
  return friends;
}

}  // namespace standins::renren
