#pragma once
// What the scene tests against the real game service share: a velmora-server process on a free
// loopback port with its embedded store in a temporary folder, the app on the headless backend
// with its real on-disk store and credential store, and waiting for answers in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/online_account.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "platform/headless/headless.h"
#include "platform/net/beast_socket.h"
#include "platform/net/service_client.h"
#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"
#include "platform/ui.h"
#include "sanitizer_report.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora::online {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of its own under the system's temporary directory, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-online-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) ADD_FAILURE() << "cannot make a temporary folder";
    path_ = buf.data();
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a program and returns what it printed on stdout, with its exit status.
struct Ran {
  int status = -1;
  std::string out;
};
inline Ran RunProgram(const std::vector<std::string>& argv) {
  // Everything the child needs is made before the fork: between fork and exec it may only
  // call what is safe in a process with other threads.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Ran r;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A sanitizer's report in what a program wrote fails the test that ran it.
using test::SanitizerReport;

// velmora-server on loopback with its embedded store in a temporary folder.
class ServerProcess {
 public:
  static std::string Program() { return VELMORA_SERVER_PROGRAM; }

  ServerProcess() { Start(); }
  // With options of its own for the service (shorter coin-room turns, say).
  explicit ServerProcess(std::vector<std::string> options) : options_(std::move(options)) { Start(); }
  ~ServerProcess() { Stop(); }

  // Starts the server on a free port; keeps its store, so a restart finds the accounts again.
  void Start() {
    if (pid_ > 0) return;
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      // A restart takes its old port again when it can, so the app finds it where it was.
      if (attempt > 0 || port_ == 0) port_ = FreePort();
      const std::string listen = "127.0.0.1:" + std::to_string(port_);
      const std::string data = data_.path().string();
      const std::string log = (data_.path() / "server.log").string();
      const std::string program = Program();
      std::vector<std::string> argv = {program, "--data", data, "--listen", listen};
      argv.insert(argv.end(), options_.begin(), options_.end());
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      // Opened before the fork: the child only redirects and starts the server.
      const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      pid_t pid = fork();
      if (pid == 0) {
        if (logFd >= 0) {
          dup2(logFd, 1);
          dup2(logFd, 2);
        }
        execv(args[0], args.data());
        _exit(127);
      }
      if (logFd >= 0) ::close(logFd);
      pid_ = pid;
      if (!WaitListening(10s)) {
        Stop();
        pid_ = -1;
      }
    }
    ASSERT_GT(pid_, 0) << "velmora-server did not start; its log:\n" << Log();
  }
  // Stops the server (SIGTERM, then SIGKILL after a while). A server that stops must end
  // cleanly: a non-zero exit or a sanitizer's report in its log fails the test.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    // A server built with the sanitizers takes longer to give the stakes back and exit.
    for (int i = 0; i < 500 && !ended; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) ended = true;
      else std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    const std::string log = Log();
    const std::string fresh = log.size() > logChecked_ ? log.substr(logChecked_) : std::string();
    logChecked_ = log.size();
    if (const std::string report = SanitizerReport(fresh); !report.empty()) {
      ADD_FAILURE() << "velmora-server's sanitizer report:\n" << report;
    } else if (!ended) {
      ADD_FAILURE() << "velmora-server did not stop within 10 s of SIGTERM";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "velmora-server ended with "
                    << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WTERMSIG(status)))
                    << "; its log ends:\n"
                    << fresh.substr(fresh.size() > 4000 ? fresh.size() - 4000 : 0);
    }
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
  const fs::path& data() const { return data_.path(); }
  std::string Log() const {
    FILE* f = std::fopen((data_.path() / "server.log").string().c_str(), "r");
    if (!f) return {};
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    return all;
  }
  // The operator's one-time reset token for a user, as the server's command prints it.
  std::string ResetToken(const std::string& user) const {
    Ran r = RunProgram({Program(), "reset-token", user, "--data", data_.path().string()});
    std::string token = r.out;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) token.pop_back();
    const size_t lastLine = token.find_last_of('\n');
    if (lastLine != std::string::npos) token = token.substr(lastLine + 1);
    return r.status == 0 ? token : std::string();
  }

 private:
  static unsigned short FreePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
  }
  bool WaitListening(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it ended: its log says why
        pid_ = -1;
        return false;
      }
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket s(io);
      boost::system::error_code ec;
      s.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
      if (!ec) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::vector<std::string> options_;
  TempFolder data_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  size_t logChecked_ = 0;  // the part of the log already looked at for sanitizer reports
};

// One run of the app: the headless backend on an on-disk store that outlives the run.
class AppRun {
 public:
  // `network`: whether the device reports a network (the house adverts load only then).
  AppRun(const fs::path& dataDir, const std::string& serviceUrl, uint64_t seed = 1, bool network = false) {
    ResetProcessWideState();
    AdsController::ResetInstance();
    prefs_ = SqlitePreferencesStore::Open(dataDir / "preferences.db", nullptr);
    credentials_ = std::make_unique<SodiumCredentialStore>(*prefs_, dataDir);
    app_ = std::make_unique<HeadlessApp>(seed, prefs_.get());
    app_->device().network = network;
    app_->game().SetAddress(serviceUrl);
    // The service takes the player's date only near its own: the real local date it is.
    app_->clock().Set(SystemClock().Now());
    Database::Attach(prefs_.get(), credentials_.get());
    RegisterScenes(app_->engine());
    // As main does at every start.
    OnlineAccount::Restore();
  }
  ~AppRun() {
    app_.reset();
    Database::Attach(nullptr, nullptr);
    ResetProcessWideState();
    AdsController::ResetInstance();
  }
  HeadlessApp& app() { return *app_; }
  Engine& engine() { return app_->engine(); }
  SqlitePreferencesStore& prefs() { return *prefs_; }
  SodiumCredentialStore& credentials() { return *credentials_; }

  // Frames, with a little real time between them so that answers can arrive, until `done`
  // holds or `limit` of real time has passed. `framesPerPause` frames go by between two
  // pauses of a millisecond (`done` is asked after each): more plays long matches sooner.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms, int framesPerPause = 1) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < framesPerPause; ++i) {
        if (done()) return true;
        app_->Frames(1);
      }
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  // Lets the outstanding requests be answered.
  bool Settle(std::chrono::milliseconds limit = 8000ms) {
    return WaitFor([&] { return app_->game().outstanding() == 0; }, limit);
  }
  void Open(const std::string& scene) {
    engine().LoadSceneNow(scene);
    app_->Frames(1);
  }
  bool Shown(const std::string& name) {
    Element* e = engine().Find(name);
    return e && e->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) {
    Element* e = engine().Find(name);
    if (!e) return "<missing " + name + ">";
    if (auto* t = e->Get<Text>()) return t->text;
    if (auto* f = e->Get<InputField>()) return f->text;
    return {};
  }
  // Taps the field at its place on the screen and types into it.
  void Type(const std::string& field, const std::string& text) {
    ASSERT_TRUE(app_->Tap(field)) << field << " did not take the tap";
    if (auto* f = engine().Get(field).Get<InputField>()) f->text.clear();
    engine().TextInput(text);
    engine().Focus(nullptr);
  }
  void Tap(const std::string& name) { ASSERT_TRUE(app_->Tap(name)) << name << " did not take the tap"; }
  // Registers through the onboarding form; returns when the answer is in.
  void RegisterOnScreen(const std::string& name, const std::string& user, const std::string& password) {
    Open(GameConstants::REGISTER_SCENE);
    Type(GameConstants::REGISTER_NAME, name);
    Type(GameConstants::REGISTER_USER_NAME, user);
    Type(GameConstants::REGISTER_PASSWORD_OBJECT, password);
    Tap(GameConstants::REGISTER_BUTTON);
    ASSERT_TRUE(Settle()) << "no answer to the registration";
    app_->Frames(2);
  }
  // Collects the daily bonus when the start menu offers it, so that it covers nothing.
  void DismissDailyBonus() {
    Settle();
    app_->Frames(2);
    if (!Shown(GameConstants::CANVAS_DAILY_BONUS)) return;
    Tap(GameConstants::CANVAS_DAILY_BONUS_OK_BUTTON);
    Settle();
    app_->Frames(2);
  }
  std::string LastNotice() {
    auto n = Notices();
    return n.empty() ? "" : n.back();
  }
  // The notices waiting or showing, oldest first.
  std::vector<std::string> Notices() {
    std::vector<std::string> seen;
    for (const std::string& t : engine().toasts()) seen.push_back(t);
    return seen;
  }

 private:
  std::unique_ptr<SqlitePreferencesStore> prefs_;
  std::unique_ptr<SodiumCredentialStore> credentials_;
  std::unique_ptr<HeadlessApp> app_;
};

// A second client of the service, as another device would be, for looking at an account from
// outside the app.
class OtherDevice {
 public:
  explicit OtherDevice(const std::string& url)
      : client_(std::make_unique<BeastSocket>(), url) {}
  ServiceReply Call(const std::string& type, Json fields = Json::object()) {
    std::optional<ServiceReply> got;
    client_.Send(type, std::move(fields), [&](const ServiceReply& r) { got = r; });
    auto until = std::chrono::steady_clock::now() + 8s;
    while (!got && std::chrono::steady_clock::now() < until) {
      client_.Poll();
      std::this_thread::sleep_for(1ms);
    }
    return got.value_or(ServiceReply::NoConnection());
  }
  ServiceClient& client() { return client_; }

 private:
  ServiceClient client_;
};

}  // namespace velmora::online
