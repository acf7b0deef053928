#pragma once
// A community user, and a chef (a user with chef fields). Plain records: every field is text and
// starts empty.

#include <string>

struct UserInfo {
  std::string userId;
  std::string userName;
  std::string userIcon;
  std::string sex;
  std::string age;
  std::string city;
  std::string followed;
  std::string blogCnt;
  std::string followCnt;
  std::string followedCnt;
  std::string signature;
  std::string rt_num;
  std::string articleCnt;
  std::string locationId;
  std::string userName2;
  std::string credit;
  std::string userClass;

  bool operator==(const UserInfo&) const = default;
};

struct ChefInfo : UserInfo {
  std::string isChef;
  std::string expert;
  std::string job;
  std::string desc;

  bool operator==(const ChefInfo&) const = default;
};
