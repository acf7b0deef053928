// End codes to categories to texts.
#include "speech/frontend/support/SpeechErrors.h"

#include <gtest/gtest.h>

namespace {

// Neighbouring codes pin where one category gives way to another: 11099 is category 8, 11100 is 1
// and 11101 is 24. Different categories can share a text, as 8 and 24 do, so both the number and
// the text are checked.
TEST(SpeechErrorsTest, CodesMapToCategoriesAndTexts) {
  struct Case {
    int code;
    int category;
    const char* text;
  } cases[] = {
      {0, -999, "发生未知错误"},      {100, 9, "录音发生错误"},
      {101, 1, "没有检查到网络"},     {102, 2, "网络连接超时"},
      {103, 10, "没有匹配的结果"},    {104, 15, "播放音频错误"},
      {105, 20, "上传成功"},          {106, 21, "上传失败"},
      {107, 23, "上传被取消"},        {108, 13, "无有效的文本信息"},
      {109, 25, "缺少应用程序ID"},    {99, 24, "发生未知错误"},
      {10100, 1, "没有检查到网络"},   {10101, 16, "内存不足"},
      {10105, 4, "未设置有效权限"},   {10112, 7, "无效的参数"},
      {10114, 2, "网络连接超时"},     {10118, 22, "你好像没有说话哦"},  // not category 11's "您好像没有说话哦"
      {10126, 8, "发生未知错误"},     {10131, 24, "发生未知错误"},
      {10214, 3, "网络连接发生异常"}, {10215, 24, "发生未知错误"},
      {10407, 10, "没有匹配的结果"},  {10703, 32, "无效的grammerID"},
      {10704, 8, "发生未知错误"},     {11099, 8, "发生未知错误"},
      {11100, 1, "没有检查到网络"},   {11101, 24, "发生未知错误"},
      {13000, 8, "发生未知错误"},
  };
  for (const Case& c : cases) {
    // The code is added to the message because the loop goes on after a mismatch, and the line
    // number alone would not tell which row failed.
    EXPECT_EQ(speech_error_category(c.code), c.category) << c.code;
    EXPECT_EQ(speech_error_description(c.code), c.text) << c.code;
  }
}

// None of these four categories appears in the table above, so their texts are asked for by
// category. Category 19 has the same text as 10.
TEST(SpeechErrorsTest, CategoriesWithoutACodeStillHaveTheirTexts) {
  EXPECT_EQ(speech_error_category_text(11), "您好像没有说话哦");
  EXPECT_EQ(speech_error_category_text(19), "没有匹配的结果");
  EXPECT_EQ(speech_error_category_text(6), "无法连接服务,请检查网络");
  EXPECT_EQ(speech_error_category_text(18), "登陆发生错误");
}

}  // namespace
