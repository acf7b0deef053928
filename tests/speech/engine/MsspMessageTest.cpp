// MSSP messages: parameters, parts, building byte for byte, and reading them back.
#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include <string>

namespace {

using engine_test::build;
using engine_test::data_of;
using engine_test::message_ptr;
using engine_test::param;
using engine_test::parse;

// Since 7 is odd, i * 7 cut to a byte runs through all 256 values before repeating. The audio
// therefore contains zero bytes, line ends and dashes, and a reader that looked for boundaries
// inside it instead of trusting the lengths would go wrong.
const std::string k_audio = [] {
  std::string bytes(320, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}();

// Without parts there are no boundary lines or headers. The space and the dot of the version are
// encoded, and the key section closes the text even when the record is empty.
TEST(MsspBuild, APlainRequestIsItsParameterSectionAlone) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  EXPECT_EQ(build(message.get()), "ver=MSSP+0%2E9&sub=iat&key=00");
}

TEST(MsspBuild, TheShortHeaderAudioExampleByteForByte) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  ASSERT_EQ(mssp_set_param(message.get(), "cmd", "auw", 3, nullptr), MSC_OK);
  // use_short selects the CL and CT headers and does not appear in the message itself. The
  // parameter section is 14 + 8 + 8 + 7 = 37 bytes for ver, sub, cmd and key, which is the CL
  // value below.
  ASSERT_EQ(mssp_set_param(message.get(), "use_short", "1", 1, nullptr), MSC_OK);
  mssp_content *audio = mssp_new_content(message.get(), "binary/audio", nullptr);
  ASSERT_EQ(mssp_set_content_data(audio, k_audio.data(), 320, 1), MSC_OK);
  std::string expected =
      "----\r\nCL:37\r\nCT:text/plain\r\n\r\nver=MSSP+0%2E9&sub=iat&cmd=auw&key=00\r\n"
      "----\r\nCL:320\r\nCT:binary/audio\r\n\r\n" +
      k_audio + "\r\n------";
  EXPECT_EQ(build(message.get()), expected);
}

// The parameter section stays in front, and the parts follow from the newest to the oldest: b,
// added last, is written before a. The encoding header is written only for the part that has one.
TEST(MsspBuild, LongHeadersNameEncodingsAndNewestPartsComeFirst) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  mssp_content *a = mssp_new_content(message.get(), "binary/grammar+uri-list", nullptr);
  mssp_set_content_data(a, "A", 1, 0);
  mssp_content *b = mssp_new_content(message.get(), "binary/audio", "speex-wb;7");
  mssp_set_content_data(b, "BB", 2, 0);
  std::string built = build(message.get());
  EXPECT_EQ(built,
            "----\r\nContent-Length:29\r\nContent-Type:text/plain\r\n\r\nver=MSSP+0%2E9&sub=iat&key=00\r\n"
            "----\r\nContent-Length:2\r\nContent-Type:binary/audio\r\nContent-Encoding:speex-wb;7\r\n\r\nBB\r\n"
            "----\r\nContent-Length:1\r\nContent-Type:binary/grammar+uri-list\r\n\r\nA\r\n------");
  EXPECT_EQ(mssp_next_content(message.get(), nullptr), b);
  EXPECT_EQ(mssp_next_content(message.get(), b), a);
}

TEST(MsspBuild, AReplyCarriesRetAndReasonAndAParameterPartItsPairs) {
  // With a null sub the message has no sub pair at all, which is how a reply looks.
  message_ptr reply(mssp_new_message(nullptr, nullptr, 0));
  mssp_set_param(reply.get(), "ret", "-1", 2, nullptr);
  mssp_set_param(reply.get(), "rsn", "no speech", 9, nullptr);
  EXPECT_EQ(build(reply.get()), "ver=MSSP+0%2E9&ret=%2D1&rsn=no+speech&key=00");

  message_ptr event(mssp_new_message("iat", nullptr, 0));
  mssp_content *part = mssp_new_content(event.get(), "text/event", nullptr);
  // Passing a part sends the pair to that part and not to the message head. The first pair makes
  // it a parameter part, which then refuses data. Its body has only its own pairs, without ver or
  // key: "a=1&b=x+y", nine bytes.
  ASSERT_EQ(mssp_set_param(event.get(), "a", "1", 1, part), MSC_OK);
  ASSERT_EQ(mssp_set_param(event.get(), "b", "x y", 3, part), MSC_OK);
  EXPECT_EQ(mssp_set_content_data(part, "z", 1, 0), MSC_ERR_INVALID_HANDLE);  // a parameter part stays one
  std::string built = build(event.get());
  EXPECT_NE(built.find("Content-Length:9\r\nContent-Type:text/event\r\n\r\na=1&b=x+y\r\n------"), std::string::npos)
      << built;
}

TEST(MsspParams, ValuesAreEncodedAndANameKeepsOnePair) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  ASSERT_EQ(mssp_set_param(message.get(), "v", "a b&c", 5, nullptr), MSC_OK);
  // Values are stored already encoded, so what is read back is the wire form and building does not
  // encode it again. The length of 5 passed in counts the raw characters.
  EXPECT_EQ(param(message.get(), "v"), "a+b%26c");
  mssp_set_param(message.get(), "cmd", "ssb", 3, nullptr);
  mssp_set_param(message.get(), "cmd", "auw", 3, nullptr);
  EXPECT_EQ(param(message.get(), "cmd"), "auw");
  // Only v and cmd are counted: the second cmd replaced the first in place, and ver, sub and key
  // are not kept in this list.
  EXPECT_EQ(message->head.params->count, 2);
  EXPECT_EQ(build(message.get()), "ver=MSSP+0%2E9&sub=iat&v=a+b%26c&cmd=auw&key=00");
  uint32_t length = 0;
  // use_short has a value even though this message was not given one, so a non-null result does
  // not mean that a caller set it.
  ASSERT_NE(mssp_get_param(message.get(), "use_short", &length, nullptr), nullptr);
  EXPECT_EQ(length, 4u);
}

TEST(MsspParams, LimitsAndBadArgumentsGiveTheirCodes) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  for (int i = 0; i < MSSP_MAX_PARAMS; ++i) {
    std::string name = "p" + std::to_string(i);
    ASSERT_EQ(mssp_set_param(message.get(), name.c_str(), "1", 1, nullptr), MSC_OK);
  }
  // The list holds p0 to p31, so this is the first name too many. The literal assumes that
  // MSSP_MAX_PARAMS is 32; with a larger limit p32 would already be in the list and the call would
  // succeed.
  EXPECT_EQ(mssp_set_param(message.get(), "p32", "1", 1, nullptr), MSC_ERR_OVERFLOW);
  EXPECT_EQ(mssp_set_param(message.get(), "p0", "2", 1, nullptr), MSC_OK);  // a known name still fits
  EXPECT_EQ(mssp_set_param(nullptr, "a", "1", 1, nullptr), MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(mssp_set_param(message.get(), nullptr, "1", 1, nullptr), MSC_ERR_INVALID_ARG);
  EXPECT_EQ(mssp_set_param(message.get(), "a", "", 0, nullptr), MSC_ERR_INVALID_VALUE);

  message_ptr big(mssp_new_message("iat", nullptr, 0));
  std::string value(2000, '&');  // encodes to 6000 bytes: more than a value may hold
  EXPECT_EQ(mssp_set_param(big.get(), "v", value.c_str(), 2000, nullptr), MSC_ERR_NO_BUFFER);
  std::string plain(3000, 'x');
  // Letters are not expanded, so 3000 characters stay 3000 bytes and one such value fits; the
  // limits apply to the encoded size.
  EXPECT_EQ(mssp_set_param(big.get(), "a", plain.c_str(), 3000, nullptr), MSC_OK);
  EXPECT_EQ(mssp_set_param(big.get(), "b", plain.c_str(), 3000, nullptr), MSC_ERR_NO_BUFFER);  // the pool is full
  std::string long_name(200, 'n');
  EXPECT_EQ(mssp_set_param(big.get(), long_name.c_str(), "1", 1, nullptr), MSC_ERR_NO_BUFFER);

  mssp_content *data = mssp_new_content(big.get(), "binary/audio", nullptr);
  mssp_set_content_data(data, "x", 1, 0);
  // The counterpart of the rule for parameter parts: a part that holds data takes no pairs.
  EXPECT_EQ(mssp_set_param(big.get(), "a", "1", 1, data), MSC_ERR_INVALID_ARG);
}

TEST(MsspParams, FixedFieldsAreCutAndTheKeyRecordIsCopied) {
  mssp_key_info key{};
  mssp_set_key_field(&key, MSSP_KEY_SESSION, "session");
  mssp_set_key_field(&key, MSSP_KEY_SYNC, "5");
  message_ptr kept(mssp_new_message("a-sub-name-longer-than-15", &key, 0));
  // Each "-" becomes the three characters "%2D". "a%2Dsub%2Dname" is 14 long, and the next escape
  // would bring it to 17, so the cut falls before it.
  EXPECT_STREQ(kept->sub, "a%2Dsub%2Dname");  // at most 15 characters, never half an escape
  EXPECT_EQ(kept->key.flags, MSSP_KEY_SESSION | MSSP_KEY_SYNC);
  // The last argument of 1 leaves out the session id while the sync id is still copied.
  message_ptr dropped(mssp_new_message("iat", &key, 1));
  EXPECT_EQ(dropped->key.flags, MSSP_KEY_SYNC);
  EXPECT_STREQ(dropped->key.field1, "");
  mssp_content *part = mssp_new_content(dropped.get(), std::string(100, 't').c_str(), "an-encoding-that-is-long");
  EXPECT_EQ(std::string(mssp_content_type(part)).size(), MSSP_TYPE_SIZE - 1);
  // The encoding is cut to 15 characters as well, but its dashes are kept as they are, unlike
  // those in sub.
  EXPECT_STREQ(mssp_content_encoding(part), "an-encoding-tha");
  mssp_clear_key_info(&key);
}

TEST(MsspBuild, FailuresLeaveTheMessageAsItWas) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  mssp_set_param(message.get(), "cmd", "auw", 3, nullptr);
  char small[20];
  // The length goes in as the room available. A failed build leaves it at 20 and the message
  // unchanged, so a caller can try again with a larger buffer.
  uint32_t length = sizeof small;
  EXPECT_EQ(mssp_packet_build(message.get(), small, &length), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(length, sizeof small);
  EXPECT_EQ(build(message.get()), "ver=MSSP+0%2E9&sub=iat&cmd=auw&key=00");
  mssp_new_content(message.get(), "binary/audio", nullptr);  // nothing put in
  char room[256];
  length = sizeof room;
  // A part that was created but not filled blocks the whole message, and the size is reported as 0
  // instead of a figure without that part.
  EXPECT_EQ(mssp_packet_build(message.get(), room, &length), MSC_ERR_NO_DATA);
  EXPECT_EQ(mssp_packet_size(message.get()), 0u);
  EXPECT_EQ(mssp_packet_build(nullptr, room, &length), MSC_ERR_INVALID_HANDLE);
}

TEST(MsspParse, TheReplyExamplesReadBack) {
  message_ptr ok = parse("ver=MSSP+0%2E9&ret=0&key=00");
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(ok->version, "0.9");
  // The ret pair is turned into a number in its own field and also stays readable as text. The key
  // pair goes into the key record and is not kept as a parameter.
  EXPECT_EQ(ok->ret, 0);
  EXPECT_EQ(ok->key.flags, 0);
  EXPECT_STREQ(ok->sub, "");
  EXPECT_EQ(param(ok.get(), "ret"), "0");  // the kind pairs stay in the list
  EXPECT_EQ(param(ok.get(), "key"), "<absent>");

  message_ptr reason = parse("ver=MSSP+0%2E9&ret=10110&rsn=server+busy&eid=abc&key=00");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->ret, 10110);
  // The reason is stored decoded, with the plus turned back into a space.
  EXPECT_STREQ(reason->rsn, "server busy");
  EXPECT_EQ(param(reason.get(), "eid"), "abc");
}

TEST(MsspParse, BuiltMessagesReadBackInEveryForm) {
  mssp_key_info key{};
  mssp_set_key_field(&key, MSSP_KEY_SESSION, "sid-42");
  mssp_set_key_field(&key, MSSP_KEY_SYNC, "3");
  mssp_set_key_field(&key, MSSP_KEY_APPID, "4f2a1b9c");
  // The same message is sent through both header forms. The parser is not told which one to expect
  // and has to recognise it from the text.
  for (int use_short = 0; use_short <= 1; ++use_short) {
    message_ptr message(mssp_new_message("iat", &key, 0));
    mssp_set_param(message.get(), "cmd", "auw", 3, nullptr);
    mssp_set_param(message.get(), "rst", "plain text", 10, nullptr);
    if (use_short) mssp_set_param(message.get(), "use_short", "1", 1, nullptr);
    mssp_content *grammar = mssp_new_content(message.get(), "binary/grammar+uri-list", nullptr);
    mssp_set_content_data(grammar, "http://g", 8, 0);
    mssp_content *audio = mssp_new_content(message.get(), "binary/audio", "speex-wb;7");
    mssp_set_content_data(audio, k_audio.data(), static_cast<uint32_t>(k_audio.size()), 1);
    std::string wire = build(message.get());
    // Each boundary line is "--" followed by the boundary, here also "--", and the closing line
    // has two more dashes. That gives the four and six dashes on the wire.
    message_ptr back = parse(wire, "--");
    ASSERT_NE(back, nullptr) << use_short;
    EXPECT_STREQ(back->sub, "iat");
    EXPECT_EQ(param(back.get(), "cmd"), "auw");
    EXPECT_EQ(param(back.get(), "rst"), "plain text");
    EXPECT_STREQ(back->key.field1, "sid-42");
    EXPECT_STREQ(back->key.field4, "3");
    EXPECT_STREQ(back->key.field8, "4f2a1b9c");
    // Parts are put at the front as they are read: the wire order comes back reversed.
    mssp_content *first = mssp_next_content(back.get(), nullptr);
    ASSERT_NE(first, nullptr);
    // The audio, added last, is written first; reading puts each part at the front, so the grammar
    // comes out ahead of it.
    EXPECT_STREQ(mssp_content_type(first), "binary/grammar+uri-list");
    EXPECT_EQ(data_of(first), "http://g");
    mssp_content *second = mssp_next_content(back.get(), first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(mssp_content_type(second), "binary/audio");
    EXPECT_STREQ(mssp_content_encoding(second), "speex-wb;7");
    // This equality shows that the part was taken by its stated length, since the audio contains
    // bytes that look like line ends and dashes.
    EXPECT_EQ(data_of(second), k_audio);
    EXPECT_EQ(mssp_next_content(back.get(), second), nullptr);
  }
  mssp_clear_key_info(&key);
}

TEST(MsspParse, AWrongClosingLineFailsTheMultipartMessage) {
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  mssp_content *part = mssp_new_content(message.get(), "binary/audio", nullptr);
  mssp_set_content_data(part, "abc", 3, 0);
  std::string wire = build(message.get());
  // Makes sure that the last character is a dash of the closing line, so that the altered copy
  // below damages that line and not the part's data.
  ASSERT_EQ(wire.substr(wire.size() - 8), "\r\n------");
  EXPECT_NE(parse(wire, "--"), nullptr);
  EXPECT_EQ(parse(wire.substr(0, wire.size() - 1) + "x", "--"), nullptr);
  EXPECT_EQ(parse(wire, "-="), nullptr);  // another boundary than the carrying header names
}

}  // namespace
