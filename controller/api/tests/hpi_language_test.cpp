// The controller's language and the language of a session's user.
#include "controller/api/tests/api_fixture.h"
#include "controller/config/config_store.h"

namespace apitest {
namespace {

// Checks which language a session gets: its user's own if the configuration has one, otherwise the
// controller's, which session 0 gets too. The users are put into the global configuration, and
// then one session is opened for each name.
class Language : public ApiTest {
 protected:
  cAmbHpiGlobal services_;
};

TEST_F(Language, UserLanguageFallsBackToTheControllers) {
  {
    // The configuration is shared, so it is changed under its mutex; the block releases it before
    // the service calls.
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.Global.Language = 22;  // German
    cAmbUserConfig french, plain;
    french.Name = "marie";
    french.HasLanguage = true;
    french.Language = 34;
    plain.Name = "otto";
    g_AmbConfig.Users = {french, plain};
  }
  struct Case {
    const char* user;
    SaHpiUint32T language;
  };
  // Otto is configured without a language, "nobody" not at all; both end at 22.
  const Case cases[] = {{"marie", 34}, {"otto", 22}, {"nobody", 22}};
  // Gives the sessions different peers: 1000, 1001 and 1002.
  uint32_t uid = 1000;
  for (const Case& c : cases) {
    SaHpiSessionIdT sid = 0;
    ASSERT_EQ(Open(services_, Peer(uid, uid), c.user, &sid), SA_OK) << c.user;
    SaHpiUint32T language = 0;
    EXPECT_EQ(services_.ambHpiCurrentUserLanguageGet(sid, &language), SA_OK);
    EXPECT_EQ(language, c.language) << c.user;
    ++uid;
  }
  SaHpiUint32T language = 0;
  EXPECT_EQ(services_.ambHpiCurrentUserLanguageGet(0, &language), SA_OK);  // the controller itself
  EXPECT_EQ(language, 22u);
  EXPECT_EQ(services_.ambHpiCurrentLanguageGet(0, &language), SA_OK);
  EXPECT_EQ(language, 22u);
  EXPECT_EQ(services_.ambHpiCurrentUserLanguageGet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiCurrentLanguageGet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

}  // namespace
}  // namespace apitest
