// Velmora on the desktop: parses the command line, opens the saved data, the window and the
// sound, and runs the scenes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "frontend/add_countries.h"
#include "frontend/command_line.h"
#include "frontend/online_account.h"
#include "frontend/scene_table.h"
#include "frontend/store_pages.h"
#include "gameplay/demo_player.h"
#include "gameplay/match_launch.h"
#include "platform/engine.h"
#include "platform/house_ads.h"
#include "frontend/register.h"
#include "platform/net/service_client.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser_socket.h"
#else
#include "platform/net/beast_socket.h"
#endif
#include "platform/sdl/sdl_app.h"
#include "platform/store/instance_lock.h"
#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/service_settings.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/write_through.h"
#endif

using namespace velmora;

namespace {

// Work done beside the start: on a worker thread on the desktop; a web page has one thread,
// so there it runs when its result is first needed.
#ifdef __EMSCRIPTEN__
constexpr std::launch kBeside = std::launch::deferred;
#else
constexpr std::launch kBeside = std::launch::async;
#endif

// The pictures live in assets/ beside the program, or in the source tree it was built from.
std::string FindAssetDir(const char* argv0) {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("VELMORA_ASSET_DIR"); env && *env) candidates.push_back(env);
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) {
    candidates.push_back((exe.parent_path() / "assets").string());
    candidates.push_back((exe.parent_path().parent_path() / "share" / "velmora" / "assets").string());  // installed
  }
  (void)argv0;
  candidates.push_back(VELMORA_SOURCE_ASSET_DIR);
  for (auto& c : candidates)
    if (std::filesystem::exists(std::filesystem::path(c) / "images" / "ui", ec)) return c;
  return {};
}

// What was printed must have reached its reader: a full disk or a closed pipe is an error.
int CheckedExit(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "velmora: could not write the output: %s\n", std::strerror(errno));
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLineResult parsed = ParseCommandLine(args);
  const std::string program = "velmora";
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "velmora: %s\n\n%s", parsed.error.c_str(), UsageText(program).c_str());
    return 2;
  }
  const CommandLine& cl = parsed.options;
  if (cl.help) {
    std::printf("%s", UsageText(program).c_str());
    return CheckedExit(0);
  }
  if (cl.version) {
    std::printf("velmora %s\n", VELMORA_VERSION);
    return CheckedExit(0);
  }

  std::string assets = FindAssetDir(argv[0]);
  if (assets.empty()) {
    std::fprintf(stderr,
                 "velmora: cannot find the game's pictures (an assets folder with images/ beside the program or in "
                 "the source tree); set VELMORA_ASSET_DIR to that folder\n");
    return 1;
  }

  std::string dataDir = cl.dataDir.empty() ? DefaultDataDir() : cl.dataDir;
  // One running copy per data folder: a second one leaves everything as it is.
  DataFolderLock lock;
  if (lock.Acquire(dataDir) == DataFolderLock::Result::kTaken) {
    std::fprintf(stderr, "%s\n", kAlreadyRunningMessage);
    ShowErrorDialog(kAlreadyRunningMessage);
    return 1;
  }

  // The saved data opens and is checked on a worker while the window and its renderer start:
  // neither has to wait for the other.
  StoreOpenReport report;
  std::future<std::unique_ptr<SqlitePreferencesStore>> opening = std::async(kBeside, [&] {
    return SqlitePreferencesStore::Open(std::filesystem::path(dataDir) / "preferences.db", &report,
                                        SodiumCredentialStore::CheckerFor(std::filesystem::path(dataDir)));
  });

  SdlOptions so;
  so.assetDir = assets;
  so.maxFrames = cl.frames;
  so.screenshot = cl.screenshot;
  so.silent = cl.mute;
  so.cacheDir = (std::filesystem::path(dataDir) / "cache" / "pictures").string();
  so.pictureFile = CountryCatalog::FlagFile;
#ifdef __EMSCRIPTEN__
  so.cacheDir.clear();  // the browser's storage holds saved data, not rasterized pictures
#endif
  SdlStartError err;
  std::unique_ptr<SdlPlatform> sdl = OpenSdlPlatform(so, &err);
  std::unique_ptr<SqlitePreferencesStore> prefs = opening.get();
  if (!sdl) {
    std::fprintf(stderr, "%s\n", err.message.c_str());
    return 1;
  }
  SodiumCredentialStore credentials(*prefs, std::filesystem::path(dataDir));
  IPreferencesStore* gamePrefs = prefs.get();
  ICredentialStore* gameCredentials = &credentials;
#ifdef __EMSCRIPTEN__
  WriteThroughPreferences webPrefs(*prefs);
  WriteThroughCredentials webCredentials(credentials);
  gamePrefs = &webPrefs;
  gameCredentials = &webCredentials;
  PersistSavedData();  // a new file, or a damaged one kept aside and its fresh successor
#endif
  Database::Attach(gamePrefs, gameCredentials);

  SystemClock clock;
  Random random;  // from the system's random source, unless a run is to be replayed
  if (cl.seed) random.Seed(*cl.seed);
  Services services;
  services.prefs = gamePrefs;
  services.credentials = gameCredentials;
  services.audio = &sdl->audio();
  services.clock = &clock;
  services.device = &sdl->device();
  services.random = &random;
  // Our own house adverts; their action buttons open the promoted games' store pages.
  HouseAds ads(&sdl->device());
  for (size_t i = 0; i < ads.interstitials.size(); ++i)
    ads.interstitials[i].url = StorePages::CrossPromoted(static_cast<int>(i));
  ads.banner.url = StorePages::CrossPromoted(0);
  services.ads = &ads;
  // The game service: accounts, the wallet, the rewards of a signed-in player; in a web page
  // through the browser's own WebSocket (the page passes its address as --service).
  const std::string serviceUrl = cl.serviceUrl.empty() ? ServiceSettings::Url() : cl.serviceUrl;
#ifdef __EMSCRIPTEN__
  ServiceClient game(std::make_unique<BrowserSocket>(), serviceUrl);
#else
  ServiceClient game(std::make_unique<BeastSocket>(), serviceUrl);
#endif
  services.game = &game;

  int code;
  {
    Engine engine(services);
    ads.Attach(&engine);
    RegisterScenes(engine);
    // A session kept from an earlier run: the player starts signed in.
    OnlineAccount::Restore();
    // What the player must know about the saved data reaches the screen as a short notice.
    if (report.recovered) {
      std::string notice = report.notice;
      if (!report.movedAsidePath.empty() && report.carried > 0)
        notice += Database::DescribeLost(report.lostKeys, report.lostSecrets, report.lostUnknown);
      engine.ShowToast(notice);
    }
    if (!credentials.notice().empty()) engine.ShowToast(credentials.notice());
    prefs->SetSaveListener([&engine](const std::string& notice) {
      engine.ShowToast(notice.empty() ? "Your progress is saved again" : notice);
    });
    Database::SetNoticeSink([&engine](const std::string& notice) { engine.ShowToast(notice); });
    Database::CheckStoredValues(Register::userId);
    // Scenes start after the notices are wired: a write that fails while the first scene
    // starts is told too.
    if (!cl.playGame.empty()) {
      PrepareMatchFromCommandLine(cl);
      engine.LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
      AddDemoPlayerIfAsked(engine);
    } else {
      OpenSceneDirectly(engine, cl.scene.empty() ? kSplashScene : cl.scene);
    }
    code = sdl->Run(engine);
    Database::SetNoticeSink(nullptr);
    prefs->SetSaveListener(nullptr);
  }
  OnlineAccount::service = nullptr;
  Database::Attach(nullptr, nullptr);
  return CheckedExit(code);
}
