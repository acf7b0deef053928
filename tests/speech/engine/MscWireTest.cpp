// Wire utilities: item splitting, MD5 text, IPv4 resolution.
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the splitting table. The name and value are compared only when result is MSC_OK, so
// the empty strings in failing rows say nothing about what the buffers hold.
struct item_case {
  const char *item;
  int trim;
  int result;
  const char *name;
  const char *value;
};

TEST(ObtainAttribAndValue, SplitsAtTheFirstSeparatorWithOrWithoutTrim) {
  // Emptiness is judged after trimming: "name=" is refused with trim but gives an empty value
  // without it. An empty name is refused either way, and later separators stay in the value, so
  // "a=b=c" gives "b=c".
  const item_case cases[] = {
      {" name = value ", 1, MSC_OK, "name", "value"},
      {" name = value ", 0, MSC_OK, " name ", " value "},
      {"a=b=c", 1, MSC_OK, "a", "b=c"},
      {"=value", 1, MSC_ERR_INVALID_ARG, "", ""},
      {"=value", 0, MSC_ERR_INVALID_ARG, "", ""},
      {"name=", 1, MSC_ERR_INVALID_ARG, "", ""},
      {"name=", 0, MSC_OK, "name", ""},
      {"   =x", 1, MSC_ERR_INVALID_ARG, "", ""},
      {"name= \t", 1, MSC_ERR_INVALID_ARG, "", ""},
      {"no separator", 1, MSC_ERR_INVALID_ARG, "", ""},
  };
  for (const item_case &c : cases) {
    char name[256] = "";
    char value[256] = "";
    EXPECT_EQ(obtain_attrib_and_value(c.item, name, sizeof name, value, sizeof value, "=", c.trim), c.result) << c.item;
    if (c.result == MSC_OK) {
      EXPECT_STREQ(name, c.name) << c.item;
      EXPECT_STREQ(value, c.value) << c.item;
    }
  }
  // "toolong" needs eight bytes with its terminator, so a name that does not fit is reported, not
  // cut.
  char name[4];
  char value[256];
  EXPECT_EQ(obtain_attrib_and_value("toolong=1", name, sizeof name, value, sizeof value, "=", 1),
            MSC_ERR_INVALID_VALUE);
  EXPECT_EQ(obtain_attrib_and_value(nullptr, name, sizeof name, value, sizeof value, "=", 1), MSC_ERR_INVALID_HANDLE);
}

TEST(Md5HexString, GivesTheKnownDigests) {
  char out[MSC_MD5_HEX_SIZE];
  EXPECT_STREQ(md5_hex_string("", 0, out), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_STREQ(md5_hex_string("abc", 3, out), "900150983cd24fb0d6963f7d28e17f72");
  // A million bytes are exactly 15625 blocks of 64, so the padding has to fill a further block of
  // its own.
  std::string million(1000000, 'a');
  EXPECT_STREQ(md5_hex_string(million.data(), million.size(), out), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MspDns, CopiesDottedAddressesAndResolvesNames) {
  char out[MSC_IPV4_TEXT_SIZE];
  EXPECT_EQ(msp_dns("192.168.1.20", out), 0);
  EXPECT_STREQ(out, "192.168.1.20");
  // This depends on the machine's resolver mapping localhost to the IPv4 loopback address.
  EXPECT_EQ(msp_dns("localhost", out), 0);
  EXPECT_STREQ(out, "127.0.0.1");
  EXPECT_EQ(msp_dns("", out), -1);
  EXPECT_EQ(msp_dns(nullptr, out), -1);
  EXPECT_EQ(msp_module_path(), nullptr);
}

}  // namespace
