// The country list behind the onboarding screen's drop-down: reading the ISO 3166-1 list,
// its order, the flag files, and filling the drop-down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "frontend/add_countries.h"
#include "frontend/scene_table.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"

namespace velmora {
namespace {

// Reduces a list to its names, so one comparison checks both which countries are there and their
// order.
std::vector<std::string> Names(const std::vector<Country>& list) {
  std::vector<std::string> names;
  for (const Country& c : list) names.push_back(c.name);
  return names;
}

// Of the ten entries six survive. Those with no name, no code, a three-letter code or a numeric
// code are dropped one by one without failing the list. Åland sorts as "Aland", between
// Afghanistan and Albania, where a plain byte comparison would put it after Cuba.
TEST(CountryCatalogTest, ReadsTheListInNameOrderWithAccentsFoldedAndEscapesDecoded) {
  const std::string json = R"({"3166-1": [
    {"alpha_2": "AL", "alpha_3": "ALB", "name": "Albania", "numeric": "008"},
    {"alpha_2": "CI", "name": "C\u00f4te d'Ivoire", "official_name": "Republic of C\u00f4te d'Ivoire"},
    {"alpha_2": "AX", "name": "Åland Islands"},
    {"alpha_2": "BO", "name": "Bolivia, Plurinational State of", "common_name": "Bolivia"},
    {"alpha_2": "AF", "name": "Afghanistan", "flag": "\ud83c\udde6\ud83c\uddeb"},
    {"alpha_2": "CU", "name": "Cuba"},
    {"alpha_2": "XX"},
    {"name": "Nowhere"},
    {"alpha_2": "ZZZ", "name": "Too long a code"},
    {"alpha_2": 12, "name": "Not a text"}
  ]})";
  std::string error;
  std::vector<Country> list = CountryCatalog::Parse(json, &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Afghanistan", "Åland Islands", "Albania",
                                                   "Bolivia, Plurinational State of", "Côte d'Ivoire", "Cuba"}));
  // The code has to move together with its name when the list is sorted.
  EXPECT_EQ(list[1].alpha2, "AX");
}

TEST(CountryCatalogTest, AnUnreadableListGivesNoCountryAndSaysWhy) {
  struct Case {
    const char* what;
    std::string json;
  };
  for (const Case& c :
       {Case{"cut short", R"({"3166-1": [{"alpha_2": "FR", "name": "Fra)"}, Case{"not JSON", "<html>"},
        Case{"no list", R"({"3166-2": []})"}, Case{"list of the wrong kind", R"({"3166-1": {"FR": "France"}})"},
        Case{"trailing text", R"({"3166-1": []} extra)"}}) {
    std::string error;
    EXPECT_TRUE(CountryCatalog::Parse(c.json, &error).empty()) << c.what;
    // The trailing-text row holds an empty list anyway, so only the error tells that failure from
    // a valid list without countries.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  EXPECT_TRUE(CountryCatalog::LoadFile("no/such/iso_3166-1.json", &error).empty());
  EXPECT_EQ(error, "cannot be opened");
}

TEST(CountryCatalogTest, TheSystemListHasEveryCountryOnceWithAFlagFile) {
  const std::vector<Country>& list = CountryCatalog::Shared();
  if (list.empty()) GTEST_SKIP() << "the iso-codes package is not installed";
  EXPECT_GE(list.size(), 249u);
  // insert() returns false in its second member for a value already present, so a duplicate is
  // reported at the entry that repeats it.
  std::set<std::string> codes, names;
  for (const Country& c : list) {
    EXPECT_TRUE(codes.insert(c.alpha2).second) << c.alpha2;
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // The picture path the store hands out for a country resolves to a drawable file.
    std::string file = CountryCatalog::FlagFile(CountryCatalog::kFlagPrefix + c.name);
    EXPECT_FALSE(file.empty()) << c.name;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  EXPECT_EQ(list.front().name, "Afghanistan");
  EXPECT_EQ(list.back().name, "Zimbabwe");
}

// A path resolves only as the flag prefix followed by a listed name: "Sprites/Flags/France" gives
// fr.svg. An unknown name, a bare prefix, another folder and a name without the prefix give an
// empty string.
TEST(CountryCatalogTest, FlagPathsResolveByCountryNameOnly) {
  if (CountryCatalog::Shared().empty()) GTEST_SKIP() << "the iso-codes package is not installed";
  std::string france = CountryCatalog::FlagFile("Sprites/Flags/France");
  EXPECT_EQ(std::filesystem::path(france).filename(), "fr.svg");
  EXPECT_EQ(CountryCatalog::FlagFile("Sprites/Flags/Atlantis"), "");
  EXPECT_EQ(CountryCatalog::FlagFile("Sprites/Flags/"), "");
  EXPECT_EQ(CountryCatalog::FlagFile("ui/coin"), "");
  EXPECT_EQ(CountryCatalog::FlagFile("France"), "");
}

TEST(CountryCatalogTest, APreRenderedFlagWinsOverTheSvg) {
  if (!std::filesystem::exists(CountryCatalog::kFlagSvgFolder + "/cn.svg")) GTEST_SKIP() << "no iso-flags-svg";
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("velmora_flags_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // lookup. Its content is no real picture, which shows that the lookup goes by file name alone.
  std::ofstream(dir / "cn.png") << "png";
  // The missing folder comes first to show that the search goes on to the next one. "CN" must also
  // find the lower-case cn.png.
  EXPECT_EQ(CountryCatalog::FlagFileForCode("CN", {(dir / "missing").string(), dir.string()}),
            (dir / "cn.png").string());
  // Without a PNG in the given folders the SVG is used, and a code that has neither gives an empty
  // string.
  EXPECT_EQ(CountryCatalog::FlagFileForCode("FR", {dir.string()}), CountryCatalog::kFlagSvgFolder + "/fr.svg");
  EXPECT_EQ(CountryCatalog::FlagFileForCode("QQ", {dir.string()}), "");
  std::filesystem::remove_all(dir);
}

// A drop-down with the controller on it, started in a scene of its own.
class AddCountriesTest : public ::testing::Test {
 protected:
  // Builds the scene and runs one frame. The flags are captured by value because the builder is
  // stored under the scene's name and runs later, from LoadSceneNow.
  void Start(std::vector<AddCountries::Flag> flags) {
    app.engine().RegisterScene("Countries", [this, flags](Engine& e) {
      Element* hintElement = e.CreateRoot("Hint");
      Element* box = e.CreateRoot("Country");
      box->size = {800, 100};
      dropdown = box->Add<Dropdown>();
      // Three old entries with the last one selected, so that leftover options or a stale
      // selection would show up in the tests.
      dropdown->options = {{"Old one", {}}, {"Old two", {}}, {"Old three", {}}};
      dropdown->value = 2;
      auto* add = box->Add<AddCountries>();
      add->flags = flags;
      add->emptyHint = hintElement;
      hint = hintElement;
    });
    app.engine().LoadSceneNow("Countries");
    app.Frames(1);
  }
  HeadlessApp app;
  // Both pointers are set by the scene builder and point into the loaded scene, so they are null
  // until Start has run.
  Dropdown* dropdown = nullptr;
  Element* hint = nullptr;
};

// Three flags replace three old options, so the count alone would prove nothing; the texts do.
// Peru, Chad, Fiji is not alphabetical, which shows that the given order is kept. The selection
// moves from 2 to 0.
TEST_F(AddCountriesTest, TheFlagListReplacesWhateverTheDropDownHeld) {
  Start({{"Peru", Sprite::FromPath("Sprites/Flags/Peru")},
         {"Chad", Sprite::FromPath("Sprites/Flags/Chad")},
         {"Fiji", Sprite::FromPath("Sprites/Flags/Fiji")}});
  ASSERT_EQ(dropdown->options.size(), 3u);
  const char* order[] = {"Peru", "Chad", "Fiji"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dropdown->options[i].text, order[i]);
    EXPECT_EQ(dropdown->options[i].image.texture, std::string("Sprites/Flags/") + order[i]);
  }
  EXPECT_EQ(dropdown->value, 0);
  EXPECT_FALSE(hint->activeSelf());
  const DrawList& frame = app.Draw();
  EXPECT_TRUE(frame.Shows("Peru"));
}

// An empty flag list still clears the old options, and the hint appears in their place. The box
// takes the tap, yet neither a list nor a modal opens.
TEST_F(AddCountriesTest, WithoutCountriesTheChoiceIsEmptyAndDoesNotOpen) {
  Start({});
  EXPECT_TRUE(dropdown->options.empty());
  EXPECT_TRUE(hint->activeSelf());
  EXPECT_TRUE(app.Tap("Country"));
  EXPECT_FALSE(dropdown->open());
  EXPECT_EQ(app.engine().modal(), nullptr);
}

TEST(SystemFlagsTest, OneFlagPerCountryNamedAfterItInListOrder) {
  const std::vector<Country>& list = CountryCatalog::Shared();
  std::vector<AddCountries::Flag> flags = AddCountries::SystemFlags();
  // Guards the indexing below. Where the system list is empty both sizes are 0 and the loop checks
  // nothing.
  ASSERT_EQ(flags.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(flags[i].name, list[i].name);
    EXPECT_EQ(flags[i].picture.texture, "Sprites/Flags/" + list[i].name);
  }
}

}  // namespace
}  // namespace velmora
