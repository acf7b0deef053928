// The twenty entry points answer as an engine that has not been initialised.
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(MscApi, EveryEntryPointAnswersNotInitialised) {
  EXPECT_EQ(QISRInit("appid=1"), MSC_ERR_NOT_INIT);
  EXPECT_EQ(QTTSInit(nullptr), MSC_ERR_NOT_INIT);
  EXPECT_EQ(MSPLogin("user", "secret", nullptr), MSC_ERR_NOT_INIT);

  int code = 0;
  EXPECT_EQ(QISRSessionBegin(nullptr, "ssm=1", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  EXPECT_EQ(QISRSessionBegin(nullptr, "ssm=1", nullptr), nullptr);  // the code pointer may be null
  int ep = 0;
  int rec = 0;
  EXPECT_EQ(QISRAudioWrite("id", "x", 1, 2, &ep, &rec), MSC_ERR_NOT_INIT);
  int status = 0;
  code = 0;
  EXPECT_EQ(QISRGetResult("id", &status, 100, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  code = 0;
  char data[] = "kw";
  EXPECT_EQ(QISRUploadData("id", "contact", data, 2, "dtt=keylist", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  EXPECT_EQ(QISRSessionEnd("id", nullptr), MSC_ERR_NOT_INIT);
  char value[16];
  unsigned int length = sizeof value;
  EXPECT_EQ(QISRGetParam(nullptr, "upflow", value, &length), MSC_ERR_NOT_INIT);
  EXPECT_EQ(QISRFini(), MSC_OK);

  code = 0;
  EXPECT_EQ(QTTSSessionBegin("vcn=x", &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  EXPECT_EQ(QTTSTextPut("id", "text", 4, nullptr), MSC_ERR_NOT_INIT);
  unsigned int audio_length = 9;
  int synth_status = 0;
  code = 0;
  EXPECT_EQ(QTTSAudioGet("id", &audio_length, &synth_status, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_INIT);
  EXPECT_EQ(audio_length, 0u);
  EXPECT_EQ(QTTSAudioInfo("id"), nullptr);
  EXPECT_EQ(QTTSSessionEnd("id", "done"), MSC_ERR_NOT_INIT);
  EXPECT_EQ(QTTSGetParam("id", "upflow", value, &length), MSC_ERR_NOT_INIT);
  EXPECT_EQ(QTTSFini(), MSC_OK);

  // Without a logged-in common instance the user-data calls answer "not logged in".
  code = 0;
  EXPECT_EQ(MSPUploadData("contact", data, 2, nullptr, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);
  unsigned int downloaded = 5;
  code = 0;
  EXPECT_EQ(MSPDownloadData(nullptr, &downloaded, &code), nullptr);
  EXPECT_EQ(code, MSC_ERR_NOT_LOGIN);
  EXPECT_EQ(MSPLogout(), MSC_OK);
  EXPECT_STREQ(msc_error_text(MSC_ERR_NOT_INIT), "not initialised");
  EXPECT_STREQ(msc_error_text(12404), "HTTP status other than 200");
}

}  // namespace
