// The desktop command line: what it accepts, and a clear message for what it does not.
#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {

// Passes five options with values and one bare flag in a single call, so an option that took its
// neighbour's word as its value would also spoil the fields checked after it.
TEST(CommandLineTest, AcceptsEveryOptionWithItsValue) {
  auto r = ParseCommandLine({"--data-dir", "saves/d", "--scene", "Start Menu SAL", "--seed", "42", "--frames", "10",
                             "--screenshot", "out.png", "--mute"});
  // Errors come back as text in the result, with empty meaning success. The assert stops here
  // because the option fields mean little after a failed parse.
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.dataDir, "saves/d");
  EXPECT_EQ(r.options.scene, "Start Menu SAL");
  ASSERT_TRUE(r.options.seed.has_value());
  EXPECT_EQ(*r.options.seed, 42u);
  EXPECT_EQ(r.options.frames, 10);
  EXPECT_EQ(r.options.screenshot, "out.png");
  EXPECT_TRUE(r.options.mute);
  EXPECT_EQ(ParseCommandLine({"--service", "ws://game-1:7460/,wss://game-2/"}).error, "")
      << "several instances of the service, the next tried when a connection drops";
  EXPECT_TRUE(ParseCommandLine({"--help"}).options.help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).options.version);
}

// Only the game and the seat count are given, so "computer" and "Red" must come from the parser's
// own defaults.
TEST(CommandLineTest, PlayFillsTheMatchSettingsWithDefaults) {
  auto r = ParseCommandLine({"--play", "snakes", "--players", "3"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.playGame, "snakes");
  EXPECT_EQ(r.options.playMode, "computer");
  EXPECT_EQ(r.options.playPlayers, 3);
  EXPECT_EQ(r.options.playColor, "Red");
}

TEST(CommandLineTest, RejectsWhatItCannotUseWithAMessageNamingTheProblem) {
  struct Case {
    std::vector<std::string> args;
    // A piece of the message, not the whole of it, so the wording around it may change without
    // breaking a row.
    std::string mentions;
  };
  // The number rows cover what lenient conversion would let through: leading blanks, a plus sign,
  // trailing characters and overflow. 18446744073709551616 is 2^64, one more than an unsigned
  // 64-bit seed can hold. An option name where a value belongs counts as a missing value, so
  // "--data-dir --mute" does not create a folder called "--mute".
  for (const Case& c : std::vector<Case>{
           {{"--bogus"}, "unknown option \"--bogus\""},
           {{"--frames"}, "--frames needs a value"},
           {{"--frames", "0"}, "--frames"},
           {{"--frames", "12abc"}, "--frames"},
           {{"--frames", "99999999999999999999"}, "--frames"},
           {{"--seed", "-3"}, "--seed"},
           {{"--seed", "seven"}, "--seed"},
           {{"--seed", " 42"}, "--seed"},
           {{"--seed", "+42"}, "--seed"},
           {{"--seed", "18446744073709551616"}, "--seed"},
           {{"--frames", " 10"}, "--frames"},
           {{"--frames", "+10"}, "--frames"},
           {{"--frames", "10 "}, "--frames"},
           {{"--play", "ludo", "--players", "+3"}, "2, 3 or 4"},
           {{"--data-dir", "--mute"}, "--data-dir needs a value"},
           {{"--scene", "--mute"}, "--scene needs a value"},
           {{"--screenshot", "--frames", "3"}, "--screenshot needs a value"},
           {{"--seed", "--frames", "3"}, "--seed needs a value"},
           {{"--scene", "Nowhere"}, "no scene named \"Nowhere\""},
           {{"--screenshot", "shot.jpg"}, ".png"},
           {{"--data-dir", ""}, "--data-dir"},
           {{"--play", "chess"}, "ludo or snakes"},
           {{"--play", "ludo", "--players", "5"}, "2, 3 or 4"},
           {{"--play", "ludo", "--color", "red"}, "Red, Blue, Yellow or Green"},
           {{"--play", "ludo", "--mode", "online"}, "computer or local"},
           {{"--players", "2"}, "go with --play"},
           {{"--play", "ludo", "--scene", "Register"}, "cannot go together"},
           {{"--service", "ws://a:1/,http://b:2/"}, "not \"http://b:2/\""},
           {{"--service", " , "}, "--service takes"},
       }) {
    auto r = ParseCommandLine(c.args);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << " gave: \"" << r.error << "\"";
  }
}

TEST(CommandLineTest, TheDataDirectoryFollowsTheDesktopConventions) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied at once, because setenv may invalidate the pointer getenv returned. After that oldXdg
  // is only tested for null.
  std::string saved = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(DefaultDataDir(), "/srv/data/velmora");
  setenv("XDG_DATA_HOME", "relative/not/allowed", 1);  // only absolute paths count
  // With the relative XDG path ignored, the result is built from HOME, so HOME is fixed here too.
  setenv("HOME", "/home/pat", 1);
  EXPECT_EQ(DefaultDataDir(), "/home/pat/.local/share/velmora");
  // The environment belongs to the whole process, so later tests would inherit these values. A
  // variable that was unset is removed again, not left empty.
  if (oldXdg) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace velmora
