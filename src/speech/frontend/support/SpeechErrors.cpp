/*
 * Translates engine and local error codes into categories, and categories into the Chinese text
 * shown for them. speech_error_category tries the range table first and hands codes outside it to
 * the local switch, which ends in the unknown category. speech_error_description chains both
 * steps: 10114 gives category 2, whose text is "网络连接超时".
 */
#include "speech/frontend/support/SpeechErrors.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kUnknownCategory = 24;
// Negative, so it cannot coincide with a category, all of which are positive.
constexpr int kSuccessMarker = -999;

// Both ends are inclusive, and a single code has `from` equal to `to`.
struct Range {
  int from, to, category;
};

// Engine codes by range, in ascending order.
constexpr Range kEngineRanges[] = {
    {10100, 10100, 1},  {10101, 10101, 16}, {10102, 10102, 14}, {10103, 10103, 4},  {10104, 10104, 10},
    {10105, 10105, 4},  {10106, 10109, 7},  {10110, 10110, 4},  {10111, 10112, 7},  {10113, 10113, 4},
    {10114, 10114, 2},  {10115, 10115, 14}, {10116, 10116, 10}, {10117, 10117, 16}, {10118, 10118, 22},
    {10119, 10119, 10}, {10120, 10123, 8},  {10124, 10124, 7},  {10125, 10126, 8},  {10127, 10130, 7},
    {10200, 10214, 3},  {10300, 10324, 8},  {10400, 10407, 10}, {10500, 10511, 8},  {10600, 10602, 8},
    {10700, 10703, 32}, {10704, 10709, 8},  {10800, 10803, 8},  {10900, 10905, 8},  {11000, 11006, 8},
    {11099, 11099, 8},  {11100, 11100, 1},  {12000, 12000, 8},  {13000, 13000, 8},
};

}  // namespace

int speech_local_error_category(int code) {
  switch (code) {
    case 0:
      return kSuccessMarker;
    case 100:
      return 9;
    case 101:
      return 1;
    case 102:
      return 2;
    case 103:
      return 10;
    case 104:
      return 15;
    case 105:
      return 20;
    case 106:
      return 21;
    case 107:
      return 23;
    case 108:
      return 13;
    case 109:
      return 25;
    default:
      return kUnknownCategory;
  }
}

int speech_error_category(int code) {
  // The ranges do not overlap, so at most one matches. Codes in a gap, such as 10150, match none
  // and end up as category 24.
  for (const Range& r : kEngineRanges)
    if (code >= r.from && code <= r.to) return r.category;
  // Local codes run from 100 to 109, below the table's first entry of 10100, so the two sets
  // cannot collide.
  return speech_local_error_category(code);
}

std::string speech_error_category_text(int category) {
  // Some cases, such as 11 and 17, are not produced by the mappings above and are reached only
  // when a caller passes the category itself.
  switch (category) {
    case 1:
      return "没有检查到网络";
    case 2:
      return "网络连接超时";
    case 3:
      return "网络连接发生异常";
    case 4:
      return "未设置有效权限";
    case 5:
      return "无法解析的结果";
    case 6:
      return "无法连接服务,请检查网络";
    case 7:
      return "无效的参数";
    case 9:
      return "录音发生错误";
    case 10:
    case 19:
      return "没有匹配的结果";
    case 11:
      return "您好像没有说话哦";
    case 12:
      return "无法支持的编码格式";
    case 13:
      return "无有效的文本信息";
    case 14:
      return "读写文件错误";
    case 15:
      return "播放音频错误";
    case 16:
      return "内存不足";
    case 17:
      return "文本过长";
    case 18:
      return "登陆发生错误";
    case 20:
      return "上传成功";
    case 21:
      return "上传失败";
    case 22:
      return "你好像没有说话哦";
    case 23:
      return "上传被取消";
    case 25:
      return "缺少应用程序ID";
    case 32:
      return "无效的grammerID";
    // Categories 8 and 24 have no case of their own and get this general text.
    default:
      return "发生未知错误";
  }
}

std::string speech_error_description(int code) { return speech_error_category_text(speech_error_category(code)); }
