#pragma once
// What the service tests stand on: a real velmora-server process started on a free
// loopback port, a private PostgreSQL cluster for the runs against that engine, and a small
// WebSocket client that speaks the protocol.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::test {

using nlohmann::json;

// A loopback port nobody listens on right now (another program may still take it first).
int FreeLoopbackPort();

// Runs the shell command `script` once this program ends, however it ends (a watchdog waits
// for the end of a pipe that only this process holds open). Closing the descriptor it gives
// back runs the script sooner.
int RunWhenThisProgramEnds(const std::string& script);

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One PostgreSQL cluster per test program, started on first use and stopped when the
// program ends, however it ends.
class PgCluster {
 public:
  static PgCluster& Get();
  // A fresh, empty database; its connection URL.
  std::string NewDatabase();

 private:
  PgCluster();
  std::string dir_;
  int port_ = 0;
  int next_db_ = 0;
  int watchdog_fd_ = -1;
};

// The store of one server: an embedded store folder or a fresh PostgreSQL database.
class StoreSpec {
 public:
  explicit StoreSpec(const std::string& engine);
  // The command-line options that select this store.
  std::vector<std::string> Args() const;
  const std::string& engine() const { return engine_; }
  // The embedded store's database file, or the PostgreSQL database's URL.
  std::string Location() const;

 private:
  std::string engine_;
  std::unique_ptr<TempDir> dir_;
  std::string url_;
};

// A fault of a program the tests started (a sanitizer's report, an unclean end): it fails the
// running test, with `what`; outside a test (a benchmark) it is printed on standard error.
void ReportFault(const std::string& what);

// A velmora-server process. What it prints on standard output and error is kept, and looked
// through for sanitizer reports when it ends, however it ends: a report fails the test that
// started it. A server that the test stops must end cleanly: status 0 within 10 s of SIGTERM.
// One that the test kills, or sees end by itself (WaitEnded), is the test's own to judge.
class ServerProcess {
 public:
  // Starts velmora-server with `args` plus "--listen 127.0.0.1:0" and waits until it listens;
  // `env` adds "NAME=value" entries to its environment.
  explicit ServerProcess(std::vector<std::string> args, const std::vector<std::string>& env = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool Alive();
  // SIGTERM and the exit status (or -signal); SIGKILL when it does not end in 10 s. Anything
  // but a clean exit is a fault, and so is a server that had ended before it was stopped.
  int Stop();
  // SIGKILL, as a crash would: no fault of the server.
  void Kill();
  // Waits up to `timeout` for the process to end by itself: its exit status (or -signal), or
  // nothing when it still runs.
  std::optional<int> WaitEnded(std::chrono::milliseconds timeout);
  // What it has printed so far.
  std::string Output() const;

 private:
  // Reaps the process when it has ended; whether it had.
  bool Reap(bool block);
  // Looks through what it printed, once it has ended.
  void CheckOutput();
  std::string Describe() const;
  // Reports a fault of it, with what it printed.
  void Fault(const std::string& what);

  std::unique_ptr<TempDir> dir_;
  std::string log_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::optional<int> ended_;       // its status, once reaped
  bool settled_ = false;           // its end was the test's doing or has been judged
  bool sanitizer_report_ = false;  // a report was found in its output (and told)
  bool told_ = false;              // a fault has been reported, with what it printed
};

// Runs velmora-server with `args` to its end; gives the exit code and what it printed.
struct RunResult {
  int code = -1;
  std::string out, err;
};
RunResult RunServerCommand(const std::vector<std::string>& args);

struct ClientOptions {
  bool tls = false;
  std::string ca_file;  // the certificate to trust
};

class Client {
 public:
  explicit Client(uint16_t port, ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void SendText(const std::string& frame);
  void SendBinary(const std::string& frame);
  // The next message; throws on a timeout or a closed connection.
  json Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends `request` with the next id and waits for its answer.
  json Call(json request);
  // Reads until the server closes; the close code, or -1 when the connection just broke
  // or stayed open past the timeout.
  int WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // hello with the protocol version; returns the answer.
  json Hello();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int64_t next_id_ = 1;
};

// The UTC date ("YYYY-MM-DD") `offset_seconds` from now.
std::string UtcDate(int64_t offset_seconds = 0);

// Error code of an answer, "ok" for success.
std::string Outcome(const json& answer);

}  // namespace velmora::test
