// Hostile links through the Shell module's "open": other schemes, leading
// blanks or dashes, control characters, mail attachments and header lines,
// and links long enough to exhaust the pattern matcher's stack are refused;
// what the pattern allows reaches the desktop's default handler unchanged,
// as one argument.
#include <gtest/gtest.h>

#include "shell/core/config/link_rules.hpp"
#include "tests/shell/bridge_fixture.hpp"

namespace kestrelwood {
namespace {

using testing::BridgeFixture;

constexpr const char* kNotALink = "Only web, mail and telephone links may be opened.";
constexpr const char* kControl = "A link may not hold control characters.";
constexpr const char* kMail = "A mail link may not name attachments or add header lines.";

class LinkOpening : public BridgeFixture {
 protected:
  std::string open(const std::string& link) {
    return answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", link}}));
  }
};

TEST_F(LinkOpening, HostileLinksAreRefusedAndNeverReachTheDesktop) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"file:///etc/passwd", kNotALink},
      {"file://localhost/home/user/.ssh/id_rsa", kNotALink},
      {"javascript:alert(1)", kNotALink},
      {"smb://attacker.example/share", kNotALink},
      {"data:text/html,<script>alert(1)</script>", kNotALink},
      {" https://example.com", kNotALink},
      {"\thttps://example.com", kNotALink},
      {"-https://example.com", kNotALink},
      {"--help", kNotALink},
      {"https://", kNotALink},
      {"https://a", kNotALink},
      {"https://-x.example", kNotALink},
      {"https:/\\example.com", kNotALink},
      {"tel:", kNotALink},
      {"tel:+1-555-0100", kNotALink},  // "+" is not a word character
      {"https://a\nb", kNotALink},
      {"https://example.com/" + std::string(100000, 'a'), kNotALink},  // once a crash of the whole shell
      {"https://example.com/\nrm -rf ~", kControl},
      {"https://example.com/" + std::string("\0.evil", 6), kControl},
      {"https://example.com/\x1b]8;;x\x07", kControl},
      {"https://example.com/\x7f", kControl},
      {"tel:123\t456", kControl},
      {"mailto:a@b.c\r\nBcc: evil@x.example", kControl},
      {"mailto:a@b.c?attach=/etc/passwd", kMail},
      {"mailto:a@b.c?subject=Review&Attachment=~/.ssh/id_rsa", kMail},
      {"mailto:a@b.c?%61ttach=/etc/passwd", kMail},
      {"mailto:a@b.c?subject=x?attach=/etc/passwd", kMail},
      {"mailto:a@b.c?subject=Hi%0ABcc:evil@x.example", kMail},
      {"mailto:a@b.c?cc=x@y.z%0D%0AX-Header:1", kMail},
      {"mailto:a%0ABcc:evil@x.example?subject=Hi", kMail},
      {"mailto:a@b.c?subject%0ABcc=evil@x.example", kMail},
  };
  for (const auto& [link, refusal] : cases) {
    SCOPED_TRACE(link.substr(0, 80));
    EXPECT_EQ(open(link), failure(refusal));
  }
  EXPECT_TRUE(platform.openedUris.empty());
}

TEST_F(LinkOpening, WhatThePatternAllowsIsHandedOverUnchangedAsOneArgument) {
  const std::string longest = "https://example.com/" + std::string(kMaxLinkLength - 20, 'a');
  const std::vector<std::string> links = {
      "https://example.com",
      "http://example.com/a?b=c#d",
      "https://example.com/with space; and $(quotes) 'x' \"y\"",
      "https://example.com/a%0Ab",  // an encoded line break is part of a web address
      "mailto:a@b.c",
      "mailto:a@b.c?subject=Review&body=first%0D%0Asecond",
      "tel:123",
      longest,
  };
  std::vector<std::string> expected;
  for (const auto& link : links) {
    SCOPED_TRACE(link.substr(0, 80));
    EXPECT_EQ(open(link), success(nullptr));
    expected.push_back(link);
  }
  EXPECT_EQ(platform.openedUris, expected);
  EXPECT_EQ(open(longest + "a"), failure(kNotALink)) << "one byte over the limit";
}

}  // namespace
}  // namespace kestrelwood
