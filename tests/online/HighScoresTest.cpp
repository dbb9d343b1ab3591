// The high-score screen against the real score server on loopback: rows,
// medals, the player's own row, the out-of-table row, the threshold and
// the one automatic submission; then against answers a broken server gives.
#include <httplib.h>

#include "OnlineFixture.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

// Both paths end in a slash so that a child's name can be appended directly; the tests also look
// them up as they stand to reach the list and the panel themselves.
const std::string ROWS = "Canvas/AllParent/HighScores/HighScoresParent/Panel/ScrollArea/Contents/";
const std::string PANEL = "Canvas/AllParent/HighScores/HighScoresParent/Panel/";

// Puts a real score server process behind the game and reaches it in two ways: through the game's
// own screen, and by direct requests that leave hs().submissionsSent untouched. startServer() has
// to run before the game boots, since the address is handed over in environment variables.
class OnlineTable : public OnlineFixture {
 protected:
  ScoresProcess server;
  // The server keeps its table in a folder beside the game's own, not inside it, which is why
  // TearDown() removes that folder separately.
  void startServer() {
    ASSERT_TRUE(server.start(scoresBinary(), GAME_TEST_SECRET, {"--data-dir", dataDir + "_scores", "--rate-limit", "0"}));
    useServer(server.url());
  }
  // Posts one count under the game id that fetchTable() asks for. The uid ties a row to a player:
  // seeding with mainScript::vgPlayerStaticID puts the game's own player in the table.
  void seed(const std::string& uid, const std::string& name, int count) {
    httplib::Client c("127.0.0.1", server.port());
    httplib::Params f{{"secretKey", GAME_TEST_SECRET}, {"playerName", name}, {"gameScore", std::to_string(count)},
                      {"gameId", "29"}, {"uid", uid}, {"pl", "2"}};
    auto r = c.Post("/games/highscores/submit-score.php", f);
    ASSERT_TRUE(r && r->status == 200);
  }
  std::string fetchTable() {
    httplib::Client c("127.0.0.1", server.port());
    auto r = c.Get("/games/highscores/get-scores.php?id=29");
    return r ? r->body : "";
  }
  std::string text(const std::string& path) {
    pf::Node* n = node(path);
    return n && n->get<pf::Text>() ? n->get<pf::Text>()->text() : "<none>";
  }
  // The game goes first, then the server process, then the server's folder, so that nothing is
  // still writing there when it is deleted.
  void TearDown() override {
    OnlineFixture::TearDown();
    server.stop(true);
    std::filesystem::remove_all(dataDir + "_scores");
  }
};

TEST_F(OnlineTable, RowsMedalsAndOwnRowAfterACompletedGame) {
  startServer();
  // Counts run from 100 down to 71. The table lists 25 rows, so its last count is 100 - 24 = 76,
  // the threshold expected below. The names carry mark-up for the richText check further down.
  for (int i = 0; i < 30; ++i) seed("OTHER" + std::to_string(i), "<b>Other</b> " + std::to_string(i), 100 - i);
  bootToMenu();
  EXPECT_TRUE(settleNetwork());
  EXPECT_EQ(hs().submissionsSent, 0) << "no strikes yet: nothing to submit";
  // The flag means that the first good fetch has been dealt with, not that something was posted:
  // it is set here although no submission went out.
  EXPECT_TRUE(hs().initalScoreSubmitted);
  EXPECT_EQ(hs().vgHighScoresMinScoreVal, 76);

  // The rows copied from the template: 82 apart, medals for three, ranks.
  for (int i = 0; i < 25; ++i) {
    pf::Node* row = node(ROWS + "Row" + std::to_string(i));
    ASSERT_NE(row, nullptr) << i;
    // Row 3, for example, sits at -246.
    EXPECT_FLOAT_EQ(row->get<pf::RectTransform>()->anchoredPosition().y, -82.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(row->find("Name")->get<pf::RectTransform>()->offsetMin().x, 102.0f);
    EXPECT_EQ(row->find("Rank/Medal") != nullptr, i < 3) << i;
    EXPECT_EQ(row->find("Rank/Medal/Particle") != nullptr, i == 0) << i;
    if (i >= 1) {
      EXPECT_EQ(row->find("Rank/Text")->get<pf::Text>()->text(), std::to_string(i + 1));
    }
    // Medals show their own metal, untinted, with the figure in dark ink on the light face;
    // the other places keep the template's white figure.
    const pf::Vec4 ink = row->find("Rank/Text")->get<pf::Text>()->color;
    // These are the Rec. 709 luma weights. They add up to 1, so white gives 1.0 and anything under
    // 0.25 is clearly dark.
    const float luma = 0.2126f * ink.x + 0.7152f * ink.y + 0.0722f * ink.z;
    if (i < 3) {
      EXPECT_EQ(row->find("Rank/Medal")->get<pf::Image>()->color, pf::Vec4(1.0f)) << i;
      EXPECT_LT(luma, 0.25f) << i;
    } else {
      EXPECT_EQ(ink, pf::Vec4(1.0f)) << i;
    }
  }
  // The sprite array is indexed by row number, so the second place takes element 1.
  EXPECT_EQ(node(ROWS + "Row1/Rank/Medal")->get<pf::Image>()->sprite, hs().medalImagesArray[1]);

  // A whole game of strikes, then the table.
  std::string game12 = startSingle("Zed");
  // Ten strikes and the two extra balls of the tenth frame make twelve throws, which completes the
  // game.
  for (int k = 0; k < 12; ++k) game12 += "bowl 10\n";
  runOk(game12 + "wait 2\n");
  ASSERT_TRUE(game().bGameComplete);
  ASSERT_EQ(game().saveData.tpTotalStrikes, 12);
  EXPECT_EQ(hs().submissionsSent, 0) << "12 does not beat the 25th place's 76";
  // Back to the menu and open the table.
  runOk("back\nwait 2\n");
  // "back" may already have reached the menu; the results screen's button is tapped only when it
  // has not.
  if (game().curScreen != MainMenu) runOk("tap Canvas/AllParent/GameOver/ButtonsParent/MenuBtn\nwait 2\n");
  ASSERT_EQ(game().curScreen, MainMenu);
  openHighScores();
  EXPECT_EQ(game().curScreen, HighScores);
  EXPECT_FALSE(node("Canvas/AllParent/MainMenu/HighScoresBtn/Badge")->activeSelf());
  ASSERT_FALSE(hs().vgHighScoresGetError);
  EXPECT_TRUE(shown(PANEL + "ScrollArea"));
  EXPECT_FALSE(shown(PANEL + "ErrorText"));
  EXPECT_FALSE(shown(PANEL + "LoadingRound"));
  // Zed's 12 is below the 25 others, so the table is the others' and the
  // extra row shows Zed: (76 - 12) * 123 + 27.
  EXPECT_EQ(text(ROWS + "Row0/Name"), "<b>Other</b> 0");
  EXPECT_FALSE(node(ROWS + "Row0/Name")->get<pf::Text>()->richText) << "downloaded names never read mark-up";
  EXPECT_EQ(text(ROWS + "Row24/Score"), "76");
  EXPECT_TRUE(shown(PANEL + "OutPlace"));
  // The gap to the last listed count is 64, so the rank shown is 64 * 123 + 27 = 7899.
  EXPECT_EQ(text(PANEL + "OutPlace/Row/Rank/Text"), std::to_string((76 - 12) * 123 + 27));
  EXPECT_EQ(text(PANEL + "OutPlace/Row/Name"), "Zed");
  EXPECT_EQ(text(PANEL + "OutPlace/Row/Score"), "12");
  // The panel's lower edge moves up by 82, the height of one row, to make room for the extra row.
  // The authored offset is kept here because the edge must return to it once the player is in the
  // table.
  const pf::Vec2 authored = hs().vghsPanelRectOffsetMin;
  EXPECT_FLOAT_EQ(node(PANEL)->get<pf::RectTransform>()->offsetMin().y, authored.y + 82.0f);

  // Now the player is first: their row is green, marked, in view.
  seed(mainScript::vgPlayerStaticID, "Zed", 500);
  runOk("back\nwait 2\n");
  openHighScores();
  EXPECT_EQ(text(ROWS + "Row0/Name"), "Zed");
  // The alphas are 120/255 for the player's row and 90/255 for the others.
  EXPECT_EQ(node(ROWS + "Row0")->get<pf::Image>()->color, pf::Vec4(0, 1, 0, 0.47058824f));
  EXPECT_EQ(node(ROWS + "Row1")->get<pf::Image>()->color, pf::Vec4(0, 0, 0, 0.3529412f));
  pf::Node* marker = node(ROWS + "Row0/YouLabel");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->activeInHierarchy());
  EXPECT_EQ(node(ROWS + "YouLabel"), nullptr) << "the marker moved";
  EXPECT_EQ(marker->siblingIndex(), 0) << "beneath the row's medal, rank and texts";
  EXPECT_FLOAT_EQ(node(ROWS)->get<pf::RectTransform>()->anchoredPosition().y, 0.0f)
      << "row 0 at the top of the list: no empty band above it";
  EXPECT_FALSE(shown(PANEL + "OutPlace"));
  EXPECT_FLOAT_EQ(node(PANEL)->get<pf::RectTransform>()->offsetMin().y, authored.y);
  // errors.front() is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The 25 equal counts put the threshold at exactly 50, so the cases below lie under it, level with
// it and just above it.
TEST_F(OnlineTable, ThresholdDecidesWhatIsSentAndAnEmptyNameSendsPlayer) {
  startServer();
  for (int i = 0; i < 25; ++i) seed("P" + std::to_string(i), "p", 50);
  bootToMenu();
  ASSERT_TRUE(settleNetwork());
  ASSERT_EQ(hs().vgHighScoresMinScoreVal, 50);
  struct Case {
    int count;
    bool sent;
  };
  // A level count is not enough: 50 stays unsent and 51 goes out. The name falls back to "Player"
  // in all three cases, sent or not.
  for (Case c : {Case{40, false}, Case{50, false}, Case{51, true}}) {
    const int before = hs().submissionsSent;
    hs().submitScore(c.count, "");
    EXPECT_EQ(hs().submissionsSent - before, c.sent ? 1 : 0) << c.count;
    EXPECT_EQ(hs().playerNameString, "Player");
  }
  // The post runs in the background. Fetching the table before its "OK" has arrived could miss the
  // new row.
  ASSERT_TRUE(settle([&] { return hs().formText == "OK"; })) << hs().formText;
  EXPECT_NE(fetchTable().find(mainScript::vgPlayerStaticID + ",Player,51"), std::string::npos) << fetchTable();
  // A player with 40 against a 25th count of 50 is shown 1257th.
  hs().scoreToSubmit = 40;
  // (50 - 40) * 123 + 27 = 1257.
  EXPECT_EQ(hs().calculateOutPlaceRank(), "1257");
  // Level with the 25th is 27th; above it but not listed (yet), the first place after the table.
  for (auto [count, rank] : {std::pair{50, "27"}, {51, "26"}, {52, "26"}, {60, "26"}}) {
    hs().scoreToSubmit = count;
    EXPECT_EQ(hs().calculateOutPlaceRank(), rank) << count;
  }
}

// startServer() has already set the matching secret; the second useServer() call replaces it
// before the boot, so the server refuses what the game submits.
TEST_F(OnlineTable, FirstGoodFetchSubmitsOnceAWrongSecretIsOnlyLogged) {
  startServer();
  useServer(server.url(), "notTheSecret");
  boot();
  // Give the player strikes before the bring-up runs, as a returning player has.
  for (int k = 0; k < 60 * 20 && !theMainScript(); ++k) engine->frame();
  ASSERT_NE(theMainScript(), nullptr);
  // Bring-up must still be under way here. Once it has finished, the first fetch may already have
  // been handled with no strikes to submit.
  ASSERT_FALSE(game().levelLoadingDone);
  game().saveData.tpTotalStrikes = 7;
  runOk("wait 8\n");
  ASSERT_TRUE(game().levelLoadingDone);
  // The counter shows that the post was started, and inFlight() that its answer is in; the short
  // wait after it gives the game frames in which to handle that answer.
  ASSERT_TRUE(settle([&] { return hs().submissionsSent == 1 && pf::HttpRequest::inFlight() == 0; }));
  runOk("wait 0.1\n");
  EXPECT_TRUE(hs().initalScoreSubmitted);
  EXPECT_EQ(hs().formText, "Please Wait...") << "a refused submission leaves the status as it was";
  openHighScores();
  runOk("back\nwait 2\n");
  openHighScores();
  EXPECT_EQ(hs().submissionsSent, 1) << "only the first good fetch submits";
  // This looks for the digit anywhere in the table's text, so a row seeded here with a 7 in its
  // id, name or count would fail it.
  EXPECT_EQ(fetchTable().find("7"), std::string::npos);
}

// One good answer first sets the threshold to 9. The broken tables carry 5s, so a threshold taken
// from any of them would show.
TEST_F(OnlineTable, BrokenAnswersShowTheErrorAndKeepTheThreshold) {
  FakeScores fake;
  std::vector<int> good(25, 9);
  fake.answer(tableOf(good));
  useServer(fake.url());
  bootToMenu();
  ASSERT_TRUE(settleNetwork());
  ASSERT_FALSE(hs().vgHighScoresGetError);
  ASSERT_EQ(hs().vgHighScoresMinScoreVal, 9);
  std::string notInt = tableOf(good);
  // Everything after the last comma is the 25th count; only that field is spoilt.
  notInt.replace(notInt.rfind(',') + 1, std::string::npos, "nine");
  std::string twoFields = tableOf(good);
  twoFields.replace(0, twoFields.find('\n'), "ID0,Name 0");
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // The last three bodies hold a well-formed table, so the status or the size alone has to cause
  // the refusal. White space around a table is accepted, as the end of this test shows, so the
  // padding matters only through its length.
  const Case cases[] = {
      {"24 lines", tableOf(std::vector<int>(24, 5)), 200},
      {"26 lines", tableOf(std::vector<int>(26, 5)), 200},
      {"empty", "  \n ", 200},
      {"garbage", "<html>oops</html>", 200},
      {"a line of two fields", twoFields, 200},
      {"25th count not a number", notInt, 200},
      {"server error", tableOf(std::vector<int>(25, 5)), 500},
      {"a redirect's body", tableOf(std::vector<int>(25, 5)), 302},
      {"past 64 KB", tableOf(std::vector<int>(25, 5)) + std::string(64 * 1024, ' '), 200},
  };
  for (const Case& c : cases) {
    fake.answer(c.body, c.status);
    openHighScores();
    EXPECT_TRUE(hs().vgHighScoresGetError) << c.what;
    EXPECT_TRUE(shown(PANEL + "ErrorText")) << c.what;
    EXPECT_FALSE(shown(PANEL + "ScrollArea")) << c.what;
    EXPECT_FALSE(shown(PANEL + "LoadingRound")) << c.what;
    EXPECT_FALSE(shown(PANEL + "OutPlace")) << c.what;
    EXPECT_EQ(hs().vgHighScoresMinScoreVal, 9) << c.what;
    // openHighScores() taps a button on the main menu, so each round has to end there.
    runOk("back\nwait 2\n");
  }
  // White space around a good answer and extra fields are fine.
  fake.answer("\n\n" + tableOf(good) + ",extra\n\n");
  // The extra field lands on the last line, which then has four. The good answer must also clear
  // the error left by the round before.
  openHighScores();
  EXPECT_FALSE(hs().vgHighScoresGetError);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OnlineTable, ASlowServerTimesOutAndADeadOneFailsFast) {
  FakeScores fake;
  fake.answer(tableOf(std::vector<int>(25, 3)), 200, 700);
  useServer(fake.url());
  // The limit has to be in place before the boot, because the first fetch starts during bring-up.
  // The server waits 0.7 s, well past 0.3 s.
  pf::HttpRequest::setDefaultTimeout(0.3);
  bootToMenu();
  ASSERT_TRUE(settleNetwork());
  EXPECT_TRUE(hs().vgHighScoresGetError);
  EXPECT_NE(hs().wwwVGHighScoresData->errorText().find("timed out"), std::string::npos)
      << hs().wwwVGHighScoresData->errorText();
  EXPECT_FALSE(shown(PANEL + "LoadingRound"));

  // A server that is not there at all.
  engine.reset();
  useServer("http://127.0.0.1:1");
  bootToMenu();
  ASSERT_TRUE(settleNetwork());
  EXPECT_TRUE(hs().vgHighScoresGetError);
  openHighScores();
  EXPECT_TRUE(shown(PANEL + "ErrorText"));
}

}  // namespace
