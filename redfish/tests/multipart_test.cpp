// The multipart/form-data reader over bodies delivered in pieces of every
// size, header values and media types, and form-data parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "redfish/form_data.h"
#include "redfish/http_error.h"
#include "redfish/multipart_reader.h"

namespace {

using utility::MultipartMessageReader;

// A body delivered `piece` bytes at a time; counts what was asked of it.
struct Source {
  // The field given is the read position. largestAsk is the furthest offset a read tried to reach,
  // given plus size, and not the largest single request.
  std::string body;
  size_t piece;
  size_t given = 0;
  size_t largestAsk = 0;
  long Read(char* out, size_t size) {
    largestAsk = std::max(largestAsk, given + size);
    // The smallest of the space offered, the piece size and what is left is handed over. At the
    // end of the body this is 0, which is how the reader learns that no more bytes come.
    const size_t n = std::min({size, piece, body.size() - given});
    std::memcpy(out, body.data() + given, n);
    given += n;
    return static_cast<long>(n);
  }
};

std::shared_ptr<MultipartMessageReader> Reader(const std::shared_ptr<Source>& source, size_t length,
                                               const std::string& boundary = "b") {
  // The callback holds its own reference to the source, so the source lives as long as the reader
  // can call it. The length is what the message declares and may differ from what the source
  // holds.
  return MultipartMessageReader::make_reader([source](char* out, size_t size) { return source->Read(out, size); },
                                             length, boundary);
}

// What a body reads as: each part's headers and content, "!" and the error
// text when a part's content or the next part failed.
struct Outcome {
  std::vector<std::string> parts;  // "Name=value;...|content"
  std::string error;
};

std::string ErrorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Http::MessageError& error) {
    // Only errors of the Http::MessageError family have a text to compare. Anything else becomes
    // "?", which matches no expected error and so fails the case.
    return error.GetMessage();
  } catch (...) {
    return "?";
  }
}

Outcome ReadAll(const std::string& body, size_t piece, const std::string& boundary = "b", size_t length = 0) {
  auto source = std::make_shared<Source>(Source{body, piece});
  // A length of 0 stands for the body's real size. Another value lets a case declare more bytes
  // than will arrive.
  auto reader = Reader(source, length ? length : body.size(), boundary);
  Outcome outcome;
  try {
    while (auto part = reader->next_part()) {
      std::string text;
      for (const auto& [name, value] : part->headers.Fields()) text += name + "=" + value + ";";
      text += "|";
      // The content is declared outside the inner try so that bytes read before a failure are kept
      // and can be compared with the expected part.
      std::string content;
      try {
        part->body->ReadAll(content, 1 << 20);
        text += content;
      } catch (...) {
        outcome.parts.push_back(text + content);
        outcome.error = ErrorText(std::current_exception()) + " / ";
        // The loop goes on after a failed part to see what next_part does then. After a format
        // error it throws too, giving "Format error / next: Format error"; after an early end it
        // returns no part, and the text stops at the slash.
        continue;
      }
      outcome.parts.push_back(text);
    }
  } catch (...) {
    outcome.error += "next: " + ErrorText(std::current_exception());
  }
  return outcome;
}

struct ReaderCase {
  const char* what;
  std::string body;
  std::vector<std::string> parts;
  std::string error;
  std::string boundary = "b";
  size_t missing = 0;  // declared bytes that never come
};

TEST(MultipartReader, ReadsTheSameWhateverThePieces) {
  // A few cases worth tracing: "A: 1" keeps its space and reads as "A= 1"; X and x are one field,
  // joined as "1, 2" under the first spelling; with the boundary "bound", the line "--bou" is
  // content, but "--boundz" has the full boundary followed by a wrong character and fails.
  const std::vector<ReaderCase> cases = {
      {"preamble and epilogue ignored", "junk\r\n--b\r\nA: 1\r\n\r\nxy\r\n--b--\r\nafter", {"A= 1;|xy"}, ""},
      {"delimiter at the very start", "--b\r\n\r\nxy\r\n--b--", {"|xy"}, ""},
      {"two parts", "--b\r\nA:1\r\n\r\none\r\n--b\r\nB:2\r\n\r\ntwo\r\n--b--", {"A=1;|one", "B=2;|two"}, ""},
      {"other delimiter text stays content", "--b\r\n\r\na\r\n--c\r\n--\r\n-b\r\n--x\r\n--b--",
       {"|a\r\n--c\r\n--\r\n-b\r\n--x"}, ""},
      {"CR runs stay content", "--b\r\n\r\n\r\r\r\n\r\n-\r\n--b--", {"|\r\r\r\n\r\n-"}, ""},
      {"padding and CR CR LF", "--b \t \r\n\r\nx\r\n--b\t\r\r\n\r\ny\r\n--b--", {"|x", "|y"}, ""},
      {"delimiter right after a delimiter line: no empty part", "--b\r\n--b\r\n\r\nx\r\n--b--", {"|x"}, ""},
      {"repeated field joined", "--b\r\nX:1\r\nx:2\r\n\r\nz\r\n--b--", {"X=1, 2;|z"}, ""},
      {"boundary then -x", "--b\r\n\r\nx\r\n--b-x\r\n", {"|x"}, "Format error / next: Format error"},
      {"boundary then other text", "--b\r\n\r\nx\r\n--bz\r\n--b--", {"|x"}, "Format error / next: Format error"},
      {"boundary's beginning only", "--bound\r\n\r\nx\r\n--bou\r\n--boundz--\r\n--bound--", {"|x\r\n--bou"},
       "Format error / next: Format error", "bound"},
      {"CR inside the delimiter line", "--b\r\n\r\nx\r\n--b\rz\n", {"|x"}, "Format error / next: Format error"},
      {"bare LF in a header block", "--b\r\nA:1\n\r\n\r\nx\r\n--b--", {}, "next: Format error"},
      {"field without name", "--b\r\n:1\r\n\r\nx\r\n--b--", {}, "next: Format error"},
      {"early end inside content", "--b\r\n\r\nabc", {"|abc"}, "Message is not full / ", "b", 10},
      {"early end in a delimiter line", "--b\r\n\r\nabc\r\n--b  ", {"|abc"}, "Message is not full / ", "b", 10},
      {"no delimiter at all", "just text", {}, ""},
  };
  for (const ReaderCase& c : cases) {
    // The small sizes cut delimiters, CR LF pairs and header lines at many different places, while
    // 64 KiB delivers each body at once. Parts and errors must not depend on where the cuts fall.
    for (size_t piece : {1, 2, 3, 5, 7, 64 * 1024}) {
      const Outcome outcome = ReadAll(c.body, piece, c.boundary, c.body.size() + c.missing);
      EXPECT_EQ(outcome.parts, c.parts) << c.what << ", pieces of " << piece;
      EXPECT_EQ(outcome.error, c.error) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(MultipartReader, ReadsNothingPastTheDeclaredLength) {
  const std::string body = "--b\r\n\r\nabcdef\r\n--b--";
  // The length ends inside the content: the part ends there, cleanly.
  for (size_t piece : {1, 4, 100}) {
    auto source = std::make_shared<Source>(Source{body + "more bytes", piece});
    // The delimiter line and the empty line take 3 + 2 + 2 = 7 bytes, so a length of 10 leaves 3
    // bytes of content, "abc". The source holds more, which must stay unread.
    auto reader = Reader(source, 10);
    auto part = reader->next_part();
    ASSERT_TRUE(part);
    std::string content;
    part->body->ReadAll(content, 100);
    EXPECT_EQ(content, "abc");
    EXPECT_FALSE(reader->next_part());
    // The reader must not even ask beyond byte 10, since a read on a kept-open connection could
    // wait for bytes that belong to something else. The next check shows that all the declared
    // bytes were taken.
    EXPECT_LE(source->largestAsk, 10u) << piece;
    EXPECT_EQ(source->given, 10u);
  }
}

TEST(MultipartReader, AFailureEndsTheOpenPartAndEveryLaterOne) {
  // A malformed delimiter after content has been handed out: the consumer
  // of the open part gets the error instead of waiting.
  auto source = std::make_shared<Source>(Source{"--b\r\n\r\n" + std::string(3000, 'x') + "\r\n--b-!", 512});
  auto reader = Reader(source, source->body.size());
  // The 3000 bytes of content come in pieces of 512, so the part is open and several pieces have
  // been read before the bad ending "--b-!" arrives.
  auto part = reader->next_part();
  ASSERT_TRUE(part);
  std::string content;
  try {
    part->body->ReadAll(content, 1 << 20);
    ADD_FAILURE() << "no error";
  } catch (const Http::BadRequest& e) {
    EXPECT_EQ(e.GetMessage(), "Format error");
  }
  // What came before the malformed delimiter is still in the caller's string, so a caller must not
  // take a filled string for a complete part when ReadAll throws.
  EXPECT_EQ(content, std::string(3000, 'x'));
  // The failure is lasting: a second call throws again instead of searching for another delimiter
  // in the rest of the body.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(reader->next_part(), Http::BadRequest);
}

TEST(MultipartReader, BoundsHeaderBlocksAndSkipsUnreadContent) {
  // The name, the colon and kMaxHeaderBlock characters make the block 2 bytes too long even before
  // its line ends. With 10 characters fewer it comes to kMaxHeaderBlock - 4, counting both CR LF
  // pairs, and is accepted.
  const std::string big = "--b\r\nA:" + std::string(MultipartMessageReader::kMaxHeaderBlock, 'h') + "\r\n\r\nx\r\n--b--";
  EXPECT_EQ(ReadAll(big, 4096).error, "next: Format error");
  const std::string fits = "--b\r\nA:" + std::string(MultipartMessageReader::kMaxHeaderBlock - 10, 'h') +
                           "\r\n\r\nx\r\n--b--";
  EXPECT_EQ(ReadAll(fits, 4096).error, "");

  // A part given up unread is skipped; the next one reads whole.
  auto source =
      std::make_shared<Source>(Source{"--b\r\n\r\n" + std::string(200000, 'a') + "\r\n--b\r\nN:2\r\n\r\nnext\r\n--b--", 999});
  auto reader = Reader(source, source->body.size());
  // The part is dropped at once without a read. next_part then has to run through its 200000 bytes
  // to find the next delimiter.
  ASSERT_TRUE(reader->next_part());
  auto second = reader->next_part();
  ASSERT_TRUE(second);
  // Header lookup ignores case: the field was sent as N.
  EXPECT_EQ(second->headers.Get("n"), "2");
  std::string content;
  second->body->ReadAll(content, 100);
  EXPECT_EQ(content, "next");
  // More than the caller's limit is refused.
  auto small = std::make_shared<Source>(Source{"--b\r\n\r\n" + std::string(100, 'a') + "\r\n--b--", 7});
  auto limited = Reader(small, small->body.size())->next_part();
  ASSERT_TRUE(limited);
  // The part has 100 bytes and the caller allows 50, so ReadAll throws rather than returning a
  // shortened content.
  EXPECT_THROW(limited->body->ReadAll(content, 50), Http::BadRequest);
}

TEST(MultipartReader, RefusesAnUnsetInput) {
  // An unset input is refused when the reader is made, not at its first read, and with
  // std::logic_error, since it is the caller's mistake and not a bad message.
  EXPECT_THROW(MultipartMessageReader::make_reader(nullptr, 1, "b"), std::logic_error);
}

struct MediaCase {
  const char* text;
  bool ok;
  std::string type, subtype;
  std::map<std::string, std::string> parameters;
};

TEST(FormData, MediaTypesAsWritten) {
  using P = std::map<std::string, std::string>;
  // The split is at the first slash, so "text/plain/extra" has the subtype "plain/extra". Parsing
  // stops at a comma, the first of two equal parameters wins, an empty one between semicolons is
  // skipped, and the case of the type is kept. One space before the semicolon is accepted, two are
  // not.
  const std::vector<MediaCase> cases = {
      {"multipart/form-data; boundary=abc", true, "multipart", "form-data", P{{"boundary", "abc"}}},
      {" multipart/form-data ; boundary=abc", true, "multipart", "form-data", P{{"boundary", "abc"}}},
      {"multipart/form-data; boundary=\"a b;c\"", true, "multipart", "form-data", P{{"boundary", "a b;c"}}},
      {"multipart/form-data  ; boundary=abc", false, "", "", {}},
      {"multipart/form data", false, "", "", {}},
      {"text/plain/extra", true, "text", "plain/extra", {}},
      {"/json", false, "", "", {}},
      {"application/", false, "", "", {}},
      {"json", false, "", "", {}},
      {"", false, "", "", {}},
      {"a/b; x=1, c/d; y=2", true, "a", "b", P{{"x", "1"}}},
      {"a/b; x=1; x=2;; y=", true, "a", "b", P{{"x", "1"}, {"y", ""}}},
      {"a/b; x=\"open", false, "", "", {}},
      {"MULTIPART/Form-Data; boundary=Q", true, "MULTIPART", "Form-Data", P{{"boundary", "Q"}}},
  };
  for (const MediaCase& c : cases) {
    utility::MediaType type;
    // The marker shows that a refused text leaves the result as it was, so a caller can keep a
    // default there.
    type.type = "unchanged";
    EXPECT_EQ(utility::ParseMediaType(c.text, type, true), c.ok) << c.text;
    EXPECT_EQ(type.type, c.ok ? c.type : "unchanged") << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(type.subtype, c.subtype) << c.text;
    EXPECT_EQ(type.parameters, c.parameters) << c.text;
  }
}

TEST(FormData, PartsNameThemselves) {
  struct Case {
    const char* disposition;  // nullptr: no such field
    const char* type;
    std::string error;  // empty: accepted
    std::string name, filename;
  };
  // The first of two names wins and an empty name is accepted. The filename comes through exactly
  // as sent, directory parts included. The disposition type and the parameter names are matched
  // with case: "Form-Data" and "Name" are refused, each with its own error.
  const std::vector<Case> cases = {
      {"form-data; name=a; name=b", nullptr, "", "a", ""},
      {"form-data; name=abc ;", nullptr, "", "abc", ""},
      {"form-data; name=", nullptr, "", "", ""},
      {"form-data; name=\"UpdateFile\"; filename=\"../../x\"", "application/octet-stream", "", "UpdateFile",
       "../../x"},
      {"form-data; name = a", nullptr, "Content-Disposition: Parse error", "", ""},
      {"form-data; name", nullptr, "Content-Disposition: Parse error", "", ""},
      {"Form-Data; name=a", nullptr, "Content-Disposition: Invalid disposition type", "", ""},
      {"form-data; Name=a", nullptr, "Content-Disposition: Missing name parameter", "", ""},
      {nullptr, nullptr, "Missing Content-Disposition", "", ""},
      {"form-data; name=a", "json", "Content-Type: Parse error", "", ""},
  };
  for (const Case& c : cases) {
    utility::MimeMessage part;
    // The field is set in lower case while the error texts spell it Content-Disposition, so the
    // lookup must not depend on case.
    if (c.disposition) part.headers.Set("content-disposition", c.disposition);
    if (c.type) part.headers.Set("Content-Type", c.type);
    try {
      const utility::FormDataMessagePtr form = utility::FormDataMessage::FromMimeMessage(part);
      // This line is reached only when nothing was thrown, so a case that expects an error fails
      // here.
      EXPECT_EQ(c.error, "") << c.disposition;
      EXPECT_EQ(form->disposition, "form-data");
      EXPECT_EQ(form->name, c.name);
      EXPECT_EQ(form->filename, c.filename);
      // A part without Content-Type is accepted and its type stays empty; no default such as
      // text/plain is filled in.
      if (!c.type) {
        EXPECT_TRUE(form->content_type.type.empty() && form->content_type.subtype.empty());
      }
    } catch (const Http::BadRequest& e) {
      EXPECT_EQ(e.GetMessage(), c.error) << (c.disposition ? c.disposition : "(none)");
    }
  }
}

}  // namespace
