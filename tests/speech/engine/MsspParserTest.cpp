// The byte-fed MSSP parser: input split at random points, and hostile input.
#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include <random>
#include <string>
#include <vector>

namespace {

using engine_test::build;
using engine_test::data_of;
using engine_test::message_ptr;
using engine_test::param;
using engine_test::parse;

// Checks that the MSSP parser gives one answer however its input is cut up, and that malformed
// bytes end in a null message. sample_multipart builds a wire string with two parts;
// parse_in_pieces runs bytes through new, feed, finish and release, while parse takes them in one
// call. Messages are compared by building them back into bytes, so a difference shows up as a
// string mismatch.
std::string sample_multipart(bool use_short) {
  mssp_key_info key{};
  mssp_set_key_field(&key, MSSP_KEY_SESSION, "session-77");
  mssp_set_key_field(&key, MSSP_KEY_TEXT, "extid");
  message_ptr message(mssp_new_message("iat", &key, 0));
  mssp_set_param(message.get(), "cmd", "grs", 3, nullptr);
  if (use_short) mssp_set_param(message.get(), "use_short", "1", 1, nullptr);
  mssp_content *result = mssp_new_content(message.get(), "binary/recresult", nullptr);
  // The CRLFs and the dashed line inside the data look like part framing: a parser that searched
  // for a delimiter instead of counting these 29 bytes could cut the part short.
  std::string text = "\xe4\xbd\xa0\xe5\xa5\xbd\r\n--not a delimiter--\r\n";
  mssp_set_content_data(result, text.data(), static_cast<uint32_t>(text.size()), 0);
  // This part gets a parameter and no data. It travels as the text sid=a%26b, with the & escaped
  // so that it does not read as a pair separator.
  mssp_content *empty_ok = mssp_new_content(message.get(), "text/log+err", nullptr);
  mssp_set_param(message.get(), "sid", "a&b", 3, empty_ok);
  // Clearing the key before the build makes the later session-77 and extid checks depend on the
  // message having its own copy.
  mssp_clear_key_info(&key);
  return build(message.get());
}

// Parses data fed in random pieces; returns the message or null.
message_ptr parse_in_pieces(const std::string &data, const char *boundary, unsigned seed, size_t max_piece) {
  mssp_parser *parser = mssp_parser_new(boundary);
  EXPECT_NE(parser, nullptr);
  // The results of feed can be dropped here: a failure sticks in the parser, so finish returns
  // null for it.
  engine_test::feed_in_pieces(data, seed, max_piece,
                              [&](std::string_view piece) { mssp_parser_feed(parser, piece.data(), piece.size()); });
  int error = 0;
  message_ptr message(mssp_parser_finish(parser, &error));
  mssp_parser_release(parser);
  return message;
}

TEST(MsspParser, PiecesOfAnySizeGiveTheSameMessage) {
  for (bool use_short : {false, true}) {
    std::string wire = sample_multipart(use_short);
    message_ptr whole = parse(wire, "--");
    ASSERT_NE(whole, nullptr);
    for (unsigned seed = 0; seed < 200; ++seed) {
      // Seeds 0, 3, 6 and so on cap a piece at 2 bytes, which tends to split CRLFs, delimiters and
      // escapes; the others allow up to 17.
      message_ptr pieces = parse_in_pieces(wire, "--", seed, seed % 3 == 0 ? 2 : 17);
      ASSERT_NE(pieces, nullptr) << seed;
      EXPECT_EQ(build(pieces.get()), build(whole.get())) << seed;
      EXPECT_STREQ(pieces->key.field1, "session-77");
      EXPECT_STREQ(pieces->key.text, "extid");
      mssp_content *first = mssp_next_content(pieces.get(), nullptr);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(data_of(first), "\xe4\xbd\xa0\xe5\xa5\xbd\r\n--not a delimiter--\r\n");
      mssp_content *second = mssp_next_content(pieces.get(), first);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(param(pieces.get(), "sid", second), std::string("<absent>"));  // parsed parts hold bytes
      EXPECT_EQ(data_of(second), "sid=a%26b");
    }
  }
  std::string plain = "ver=MSSP+0%2E9&ret=0&eps=3&key=00";
  for (unsigned seed = 0; seed < 50; ++seed) {
    message_ptr pieces = parse_in_pieces(plain, nullptr, seed, 3);
    ASSERT_NE(pieces, nullptr);
    EXPECT_EQ(param(pieces.get(), "eps"), "3");
  }
}

TEST(MsspParser, HostileInputIsRefusedWithoutHarm) {
  // CL:29 is the exact length of the parameter line: 14 for ver=MSSP+0%2E9, 8 for &sub=iat and 7
  // for &key=00. Rows built on head are therefore refused for what follows it.
  const std::string head = "----\r\nCL:29\r\nCT:text/plain\r\n\r\nver=MSSP+0%2E9&sub=iat&key=00\r\n";
  const std::vector<std::pair<std::string, const char *>> cases = {
      {"", "empty"},
      {"ver=MSSP+0%2E8&ret=0", "other version"},
      {"sub=iat&ver=MSSP+0%2E9", "version not first"},
      {"ver=MSSP+0%2E9&cmd=x", "neither request nor reply"},
      {"ver=MSSP+0%2E9", "no kind pair"},
      {"ver=MSSP+0%2E9&ret=0&novalue", "pair without ="},
      {"ver=MSSP+0%2E9&ret=0&&a=1", "empty pair"},
      {"ver=MSSP+0%2E9&ret=0&key=zz", "bad key digits"},
      {"ver=MSSP+0%2E9&ret=0&key=05+++", "key outside the alphabet"},
      {"ver=MSSP+0%2E9&ret=0&key=05ABCDE", "lone key character"},
      {"ver=MSSP+0%2E9&ret=0&" + std::string(20000, 'a') + "=1", "parameter section too long"},
      {"ver=MSSP+0%2E9&ret=0&" + std::string(300, 'n') + "=1", "name too long"},
      {"ver=MSSP+0%2E9&ret=0&v=" + std::string(4100, 'v'), "value too long"},
      {head + "----\r\nCL:99999999999\r\n\r\nx", "huge length"},
      {head + "----\r\nCL:4194305\r\n\r\nx", "length over the part cap"},
      {head + "----\r\nCL:-1\r\n\r\nx", "negative length"},
      {head + "----\r\nCL:10\r\n\r\nshort", "body cut short"},
      {head + "----\r\nCL:2\r\n\r\nlonger\r\n------", "body longer than its length"},
      {head + "----\r\n" + std::string(600, 'h') + "\r\n\r\n", "header line too long"},
      {head + "--x-\r\n", "bad delimiter"},
      {head + "----\r\nCL:1\r\n", "headers cut short"},
      {"----\r\nno colon\r\n\r\nver=MSSP+0%2E9&ret=0", "head header without colon"},
      {"----\r\nCL:500\r\n\r\nver=MSSP+0%2E9&ret=0", "head length beyond the bytes"},
      {"---\r\nCL:1\r\n\r\nver=MSSP+0%2E9&ret=0", "first line not the boundary"},
  };
  for (const auto &[bytes, what] : cases) {
    // rfind with position 0 is a starts-with test. Plain rows and the empty input get null; the
    // row with three dashes gets the boundary too, and so fails on its first line.
    const char *boundary = bytes.rfind("--", 0) == 0 ? "--" : nullptr;
    EXPECT_EQ(parse(bytes, boundary), nullptr) << what;
  }
  std::string many_parts = head;
  // The <= makes one part more than MSSP_MAX_PARTS. The missing close line is not what fails here,
  // as TolerantCasesStillParse shows that input may end after a part.
  for (int i = 0; i <= MSSP_MAX_PARTS; ++i) many_parts += "----\r\nCL:1\r\n\r\nx\r\n";
  EXPECT_EQ(parse(many_parts, "--"), nullptr);
  std::string many_headers = head + "----\r\n";
  for (int i = 0; i <= MSSP_MAX_HEADER_LINES; ++i) many_headers += "X-Other:1\r\n";
  EXPECT_EQ(parse(many_headers + "\r\n", "--"), nullptr);
}

TEST(MsspParser, TolerantCasesStillParse) {
  // Bad percent escapes are dropped, a "%" near the end is kept, header names match in any case,
  // unknown headers are ignored, and the bytes may end after a part or inside the close line.
  message_ptr odd = parse("ver=MSSP+0%2E9&ret=0&a=%zz1%4&b=%");
  ASSERT_NE(odd, nullptr);
  // %zz has two characters after the percent sign but no hex digits, so the three go; %4 has just
  // one before the &, so it stays as text, giving 1%4.
  EXPECT_EQ(param(odd.get(), "a"), "1%4");
  EXPECT_EQ(param(odd.get(), "b"), "%");
  const std::string head = "----\r\ncl:29\r\nX-Extra:yes\r\n\r\nver=MSSP+0%2E9&sub=iat&key=00\r\n";
  message_ptr open_end = parse(head + "----\r\ncOnTeNt-LeNgTh:2\r\nct:binary/audio\r\n\r\nab\r\n", "--");
  ASSERT_NE(open_end, nullptr);
  EXPECT_STREQ(mssp_content_type(mssp_next_content(open_end.get(), nullptr)), "binary/audio");
  EXPECT_NE(parse(head + "----\r\nCL:2\r\n\r\nab\r\n----", "--"), nullptr);
  EXPECT_NE(parse(head + "----\r\nCL:2\r\n\r\nab", "--"), nullptr);
  EXPECT_NE(parse(head + "------\r\ntrailing bytes are not read", "--"), nullptr);
}

TEST(MsspParser, AFailureIsFinalAndAFinishedParserHandsOutOneMessage) {
  mssp_parser *parser = mssp_parser_new(nullptr);
  // The 27 bytes are the 20 of the parameter line, its CRLF, and --x with a CRLF. The error comes
  // from feed itself, before finish.
  EXPECT_EQ(mssp_parser_feed(parser, "ver=MSSP+0%2E9&ret=0\r\n--x\r\n", 27), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(mssp_parser_feed(parser, "------", 6), MSC_ERR_INVALID_DATA);
  int error = 0;
  EXPECT_EQ(mssp_parser_finish(parser, &error), nullptr);
  EXPECT_EQ(error, MSC_ERR_INVALID_DATA);
  mssp_parser_release(parser);

  parser = mssp_parser_new(nullptr);
  mssp_parser_feed(parser, "ver=MSSP+0%2E9&ret=0", 20);
  message_ptr first(mssp_parser_finish(parser, &error));
  EXPECT_NE(first, nullptr);
  // The first finish gave the message away; a second owner of the same pointer would free it
  // twice.
  EXPECT_EQ(mssp_parser_finish(parser, &error), nullptr);
  mssp_parser_release(parser);
  std::string long_boundary(40, 'b');
  EXPECT_EQ(mssp_parser_new(long_boundary.c_str()), nullptr);
}

// Damaged messages parse to the same result whole and in pieces (or fail both ways).
TEST(MsspParser, RandomDamageParsesTheSameWholeAndInPieces) {
  const std::string good = sample_multipart(true);
  std::mt19937 random(1234);
  int parsed = 0;
  for (unsigned round = 0; round < 3000; ++round) {
    std::string damaged = good;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The modulo needs a non-empty string, which the refill after each edit keeps true for the
      // next one.
      size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0:
          damaged[at] = static_cast<char>(random());
          break;
        case 1:
          damaged.erase(at, 1 + random() % 8);
          break;
        default:
          damaged.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
          break;
      }
      if (damaged.empty()) damaged = "x";
    }
    const char *boundary = round % 2 == 0 ? "--" : nullptr;
    message_ptr whole = parse(damaged, boundary);
    // round doubles as the seed, and the cap runs from 1 byte (round 0) to 13 (round 12), then
    // starts over.
    message_ptr pieces = parse_in_pieces(damaged, boundary, round, 1 + round % 13);
    // This has to stop the test on a mismatch: past it, a non-null whole implies a non-null
    // pieces, which the build below needs.
    ASSERT_EQ(whole == nullptr, pieces == nullptr) << round;
    if (whole == nullptr) continue;
    ++parsed;
    EXPECT_EQ(build(pieces.get()), build(whole.get())) << round;
  }
  // Without this, a parser that refused everything would pass, as the comparison above would never
  // run.
  EXPECT_GT(parsed, 100) << "the damage must leave some messages readable";
}

}  // namespace
