// Making actions from their parameter texts, the checks of outside text
// before it reaches a program, and the dispositions of an action list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/api/hpi_global.h"
#include "controller/events/event_actions.h"
#include "controller/events/rule_list.h"

namespace {

// The first newline ends the recipients, the second ends the subject, and the rest is the body
// with its own newlines kept. Text with no newline at all is body only, and with a single newline
// the subject stays empty.
TEST(EventActions, MailTextSplitsIntoRecipientsSubjectAndBody) {
  struct Case {
    const char* text;
    const char* recipients;
    const char* subject;
    const char* body;
  } cases[] = {
      {"all body", "", "", "all body"},
      {"a@x\nbody", "a@x", "", "body"},
      {"a@x\nsubj\nline 1\nline 2", "a@x", "subj", "line 1\nline 2"},
      {"\n\n", "", "", ""},
  };
  for (const Case& c : cases) {
    cAmbEventSendMailAction mail(0, c.text);
    EXPECT_EQ(mail.Recipients(), c.recipients) << c.text;
    EXPECT_EQ(mail.Subject(), c.subject) << c.text;
    EXPECT_EQ(mail.Body(), c.body) << c.text;
  }
  EXPECT_EQ(cAmbEventSendMailAction(0, "a@x\nsubj\nline 1\nline 2").GetParameterText(), "a@x\nsubj\nline 1\nline 2");
  // Rebuilding writes the empty subject as a line of its own, so the single newline comes back as
  // two. Split again by the same rule, the result gives the same three parts.
  EXPECT_EQ(cAmbEventSendMailAction(0, "a@x\nbody").GetParameterText(), "a@x\n\nbody");
}

TEST(EventActions, CoolingDestinationsAreIdsOfTheCoolingRangeOnly) {
  using Ids = std::vector<uint32_t>;
  // Semicolons, commas, spaces and newlines all separate ids, and a separator at the end adds no
  // id.
  EXPECT_EQ(cAmbEventCoolingAction::ConvertDestinations("2001; 2002,2003\n"), (Ids{2001, 2002, 2003}));
  EXPECT_EQ(cAmbEventCoolingAction::ConvertDestinations("2001, 2002;"), (Ids{2001, 2002}));
  // One bad token empties the whole result: "2001 x" does not yield 2001 alone. 1999 and 3000 fall
  // outside the accepted range on either side, and the last text is too large for 64 bits, so it
  // must not wrap round to a usable id.
  for (const char* bad : {"", "1999", "3000", "2001 x", "x", "99999999999999999999"}) {
    EXPECT_TRUE(cAmbEventCoolingAction::ConvertDestinations(bad).empty()) << bad;
  }
  auto cooling = AmbMakeEventAction(7, 1, "2001,2002");
  // Stops the test here on an empty pointer, because the next lines dereference it.
  ASSERT_TRUE(cooling);
  EXPECT_EQ(cooling->GetType(), 7u);
  EXPECT_EQ(cooling->GetParameterText(), "2001,2002");
  // The factory refuses a request by returning an empty pointer, so callers must test the result
  // before using it.
  EXPECT_FALSE(AmbMakeEventAction(5, 0, "1999"));
  EXPECT_FALSE(AmbMakeEventAction(9, 0, ""));
  // Type 2 takes no parameter: the text given is dropped and not kept for GetParameterText.
  EXPECT_EQ(AmbMakeEventAction(2, 0, "ignored")->GetParameterText(), "");
  // The text of type 0 is checked when the action is made, so an incomplete one never becomes an
  // action.
  EXPECT_FALSE(AmbMakeEventAction(0, 0, "1 +"));
}

// A leading dash is refused because a program would read the argument as an option, even when the
// rest looks valid, as in "-a@x". For trap destinations this also holds after the transport
// prefix, as in "udp:-Lf". A port may be left out together with its colon, but "h:" fails, as do 0
// and 65536, the values just outside 1 to 65535.
TEST(EventActions, OutsideTextIsCheckedBeforeItBecomesAnArgument) {
  struct Case {
    bool (*check)(const std::string&);
    const char* text;
    bool ok;
  } cases[] = {
      {AmbIsHostOrAddress, "127.0.0.1", true},
      {AmbIsHostOrAddress, "::1", true},
      {AmbIsHostOrAddress, "pdu-1.example.com", true},
      {AmbIsHostOrAddress, "-f", false},
      {AmbIsHostOrAddress, "a b", false},
      {AmbIsHostOrAddress, "a;b", false},
      {AmbIsHostOrAddress, "h\xff", false},
      {AmbIsHostOrAddress, "", false},
      {AmbIsMailAddress, "dev@x", true},
      {AmbIsMailAddress, "-oQ/tmp", false},
      {AmbIsMailAddress, "-a@x", false},
      {AmbIsMailAddress, "a b@x", false},
      {AmbIsMailAddress, "a@x\n", false},
      {AmbIsMailAddress, "a@", false},
      {AmbIsMailAddress, "x", false},
      {AmbIsHostPort, "127.0.0.1:2525", true},
      {AmbIsHostPort, "mail.example", true},
      {AmbIsHostPort, "[::1]:25", true},
      {AmbIsHostPort, "h:0", false},
      {AmbIsHostPort, "h:65536", false},
      {AmbIsHostPort, "h:", false},
      {AmbIsHostPort, "-S:25", false},
      {AmbIsTrapDestination, "127.0.0.1:1162", true},
      {AmbIsTrapDestination, "udp:127.0.0.1", true},
      {AmbIsTrapDestination, "tcp:[::1]:162", true},
      {AmbIsTrapDestination, "-Lf /tmp/x", false},
      {AmbIsTrapDestination, "udp:-Lf", false},
      {AmbIsTrapDestination, "unix:/tmp/s", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.text;
}

// An action with a fixed result that counts its runs.
class FixedAction : public cAmbEventAction {
 public:
  FixedAction(uint32_t disposition, bool result) : cAmbEventAction(disposition), m_Result(result) {}
  bool Run(const AmbHpiEventRecord&) override {
    // Counted before the result is returned, so a failing run counts too.
    ++runs;
    return m_Result;
  }
  uint32_t GetType() const override { return 2; }
  int runs = 0;

 private:
  bool m_Result;
};

// The first argument of FixedAction is its disposition: 1 runs it after a success, 2 after a
// failure.
TEST(EventActions, DispositionsFollowTheLastResultAndPlaceholdersNeverRun) {
  AmbHpiEventRecord record{};
  {
    // A failing RunIfUnsuccessful first runs; the RunIfSuccessful after it does not.
    auto a = std::make_shared<FixedAction>(2, false);
    auto b = std::make_shared<FixedAction>(1, true);
    cAmbActionList list;
    list.Actions = {a, b};
    // The skipped b would have returned true, so false shows that skipping an action leaves the
    // earlier result standing.
    EXPECT_FALSE(AmbRunActionList(list, record));
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 0);
  }
  {
    // A placeholder between two actions leaves the last result as it was.
    auto first = std::make_shared<FixedAction>(0, true);
    auto kept = std::make_shared<cAmbEventPlaceholderAction>(0, 0, AmbJson::parse(R"({"Type": "SendMQTT"})"), "");
    auto last = std::make_shared<FixedAction>(1, true);
    cAmbActionList list;
    list.Actions = {first, kept, last};
    EXPECT_TRUE(AmbRunActionList(list, record));
    EXPECT_EQ(first->runs, 1);
    // With disposition 1 this action runs only if the true from the first one got past the
    // placeholder. Had the placeholder counted as a failure, the count would be 0.
    EXPECT_EQ(last->runs, 1);
  }
}

}  // namespace
