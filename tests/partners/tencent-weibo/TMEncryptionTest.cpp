// The exchange's cipher, digests and encodings against published test vectors, and a request and a
// reply enciphered by hand (openssl enc -aes-128-ecb) with the default key texts.

#include "partners/tencent-weibo/TMEncryption.h"

#include <gtest/gtest.h>

#include "partners/tencent-weibo/WBDataManager.h"

namespace {

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string toHex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

TEST(TMEncryptionTest, AesMatchesTheEcbVectorAndPadsAFullBlock) {
  // NIST SP 800-38A, F.1.1 ECB-AES128, block 1.
  const std::string key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
  auto enciphered = TMEncryption::AES256EncryptWithKey(key, plain);
  ASSERT_TRUE(enciphered);
  ASSERT_EQ(enciphered->size(), 32u);  // PKCS#7 adds a whole block to a full one
  EXPECT_EQ(toHex(enciphered->substr(0, 16)), "3ad77bb40d7a3660a89ecaf32466ef97");
  EXPECT_EQ(TMEncryption::AES256DecryptWithKey(key, *enciphered), plain);
  // A wrong key fails the padding check (or gives other bytes), never the plain text.
  EXPECT_NE(TMEncryption::AES256DecryptWithKey(fromHex("000102030405060708090a0b0c0d0e0f"), *enciphered), plain);
  EXPECT_FALSE(TMEncryption::AES256DecryptWithKey(key, enciphered->substr(0, 20)));
  EXPECT_FALSE(TMEncryption::AES256DecryptWithKey(key, ""));
}

TEST(TMEncryptionTest, KeyTextsAreCutOrZeroFilledToSixteenBytes) {
  EXPECT_EQ(TMEncryption::keyBytes("short"), std::string("short") + std::string(11, '\0'));
  EXPECT_EQ(TMEncryption::keyBytes("0123456789abcdefTAIL"), "0123456789abcdef");
  EXPECT_EQ(TMEncryption::AES256EncryptWithKey("0123456789abcdefTAIL", "x"),
            TMEncryption::AES256EncryptWithKey("0123456789abcdef", "x"));
}

TEST(TMEncryptionTest, DigestsMatchPublishedVectors) {
  // RFC 1321.
  EXPECT_EQ(TMEncryption::NSData_MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(TMEncryption::NSData_MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // RFC 2202, HMAC-SHA1 test case 2 (effcdf6a...9a7c79) in Base64.
  EXPECT_EQ(TMEncryption::hmacSha1Base64("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(TMEncryptionTest, Base64MatchesRfc4648InBothAlphabets) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(TMEncryption::base64Encode(plain), encoded);
    EXPECT_EQ(TMEncryption::base64Decode(encoded), plain);
  }
  const std::string bytes = fromHex("fbff");
  EXPECT_EQ(TMEncryption::base64Encode(bytes), "+/8=");
  EXPECT_EQ(TMEncryption::webSafeBase64Encode(bytes), "-_8");
  EXPECT_EQ(TMEncryption::webSafeBase64Decode("-_8"), bytes);
  EXPECT_FALSE(TMEncryption::webSafeBase64Decode("+/8"));  // the other alphabet
  EXPECT_FALSE(TMEncryption::base64Decode("Zm9v!"));
  EXPECT_FALSE(TMEncryption::webSafeBase64Decode("Z"));  // one character is no byte
}

// Enciphered with: printf '...' | openssl enc -aes-128-ecb -K <hex of the key text> | base64 | tr '+/' '-_'
constexpr const char* kHandRequest =
    "7_X3UTtrEo0bqjcn4lQ5e00BCLlnlKQ0hSsdbfghMhGDIkbHs_UL-qkFV69X3NSgWIAjqS8S4NlS5XDnjBHSdihs5Zj2VGnoBOyigN7kZm29tum_"
    "oEOCOPmqU_ZGG00LxrS6jZLnL4xFIobx-t-ZNDdrRfXod6obr_sWIAoCnq4";
constexpr const char* kHandReply = "FFC3QUIa64ueAjVB_03zvXvDhN9iaUSUUA6VvqB_3fQ";

TEST(TMEncryptionTest, AHandEncipheredRequestAndReply) {
  WBDataManager::LoginRequest request{"702318645", 1355360000, 4242, "org.lumora.Lumora", TMEncryption::NSData_MD5(""),
                                      "Lumora",    ""};
  const std::string text = WBDataManager::requestText(request, "a83d5e0f2c917b4e6d08f3a1c5b29e70");
  EXPECT_EQ(text,
            "sdklogin\n702318645\n1355360000\n4242\n1\nIIfTOS6OQlE0okZ/go9r6GdFG4U=\norg.lumora.Lumora\n"
            "D41D8CD98F00B204E9800998ECF8427E\nLumora\n");
  EXPECT_EQ(TMEncryption::stringEncryption(text, "WbSdk#Req@2012v3"), kHandRequest);
  EXPECT_EQ(TMEncryption::stringDecryption(kHandReply, "WbSdk#Rsp@2012v3"), "wblogin\n201\n登录失败");
  // Under the other key the reply does not decipher.
  EXPECT_NE(TMEncryption::stringDecryption(kHandReply, "WbSdk#Req@2012v3"), "wblogin\n201\n登录失败");
}

}  // namespace
