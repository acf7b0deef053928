// The service's plain HTTP port (server list, speed probes, login): 80 unless "msc.cfg" or the
// parameter string says otherwise, so tests can point it at a loopback stand-in.
#include "EngineTestSupport.h"

#include "speech/engine/conf_mgr.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_params.h"

#include <string>

namespace {

// Carries one record through the sources of the port in turn: the built-in default, small
// configuration texts, then parameter strings. A number outside the range is clamped into 1 to
// 65535 when it comes from the configuration text, but leaves the old port when it comes from a
// parameter string.
TEST(MscConfHttpPort, DefaultsTo80AndIsReadFromTheFileAndTheParameterString) {
  common_conf record{};
  ASSERT_EQ(init_common_conf(&record), MSC_OK);
  EXPECT_EQ(record.http_port, MSC_DEFAULT_HTTP_PORT);
  EXPECT_EQ(MSC_DEFAULT_HTTP_PORT, 80);

  struct file_case {
    const char *value;
    int expected;
  };
  // The record is not reset between the cases, so the 65535 expected for the empty value is also
  // what the 70000 case before it left.
  for (file_case c : {file_case{"8080", 8080}, file_case{"70000", 65535}, file_case{"", 65535}, file_case{"0", 1}}) {
    conf_mgr store{};
    std::string text = std::string("[local]\nhttp_port = ") + c.value + "\n";
    ASSERT_EQ(conf_mgr_read_string(&store, text.data(), text.size()), MSC_OK);
    read_common_conf(&store, &record);
    EXPECT_EQ(record.http_port, c.expected) << c.value;
    conf_mgr_close(&store, 0);
  }

  msc_param_list params{};
  ASSERT_EQ(msc_params_split("http_port=18080,usr=u", &params), MSC_OK);
  ASSERT_EQ(parse_common_conf(&record, &params), MSC_OK);
  EXPECT_EQ(record.http_port, 18080);
  EXPECT_EQ(params.count, 0) << "consumed, not sent to the service";
  ASSERT_EQ(msc_params_split("http_port=0,http_port=99999", &params), MSC_OK);
  ASSERT_EQ(parse_common_conf(&record, &params), MSC_OK);
  EXPECT_EQ(record.http_port, 18080) << "out of range values are ignored";
  msc_params_release(&params);
  fini_common_conf(&record);
}

}  // namespace
