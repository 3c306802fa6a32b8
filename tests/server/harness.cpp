/*
 * Runs the real server program as a child process and talks to it over WebSocket, so tests see it
 * from the outside. A store is either a temporary folder or a new database in one PostgreSQL
 * cluster shared by the whole test program; its arguments go to a server process, which picks a
 * free port and prints it, and clients connect to that port. Ends of a process are collected in
 * one place, Reap, which also looks for sanitizer reports, and an end that no test asked for
 * becomes a test failure. Sending SIGTERM, waiting and killing all build on it.
 */
#include "tests/server/harness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <glob.h>
#include <pqxx/pqxx>
#include <pwd.h>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/sanitizer_report.h"

namespace velmora::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

namespace {

// The environment variable is read at run time and wins over the macro of the same name, which was
// fixed when the tests were built.
std::string ServerBinary() {
  const char* env = std::getenv("VELMORA_SERVER_BIN");
  return env ? env : VELMORA_SERVER_BIN;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Shell(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives the command's exit code, or -1 when the shell did not exit normally, so callers can
// compare with 0 alone.
int Run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PgBin() {
  glob_t g{};
  std::string found;
  // glob returns its matches sorted as text, so with versions 15 and 16 installed the last one,
  // 16, is taken. Dropping the file name leaves the folder that holds both initdb and pg_ctl.
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    found = fs::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
  }
  globfree(&g);
  if (found.empty()) throw std::runtime_error("PostgreSQL is not installed (tools/install-deps.sh installs it)");
  return found;
}

// As root the cluster belongs to the postgres user; otherwise to whoever runs the tests.
std::string AsOwner(const std::string& command) {
  if (::geteuid() != 0) return command;
  return "runuser -u postgres -- " + command;
}

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning, so the port was free a moment ago but is not reserved; a caller has to
// be ready to try again.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The child's shell blocks in cat until the pipe reports end of file, which happens once the last
// write end is closed. The kernel closes it when this program ends, even after a crash, and then
// the script runs. The child must close its own copy of the write end or it would wait for itself,
// and the close-on-exec flag keeps programs started later from holding the pipe open. The caller
// has to keep the returned descriptor open: closing it starts the script at once.
int RunWhenThisProgramEnds(const std::string& script) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::string command = "cat >/dev/null; " + script;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setsid();
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return fds[1];
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so afterwards the string holds the real name.
  std::string templ = (fs::temp_directory_path() / "velmora-server-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code the removal does not report a file system error by throwing, which would
  // end the program if it left a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The cluster is built on first use, so a run that touches only the folder engine needs no
// PostgreSQL. If the constructor throws, the next call tries again.
PgCluster& PgCluster::Get() {
  static PgCluster cluster;
  return cluster;
}

PgCluster::PgCluster() {
  std::string bin = PgBin();
  std::string templ = (fs::temp_directory_path() / "velmora-pg-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  // initdb refuses to run as root, so the commands run as the postgres user. mkdtemp makes a
  // folder only its owner can enter, so that user must own it before initdb starts.
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam("postgres");
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot hand the folder to postgres");
  }
  std::string data = dir_ + "/data";
  if (Run(AsOwner(Shell(bin + "/initdb") + " -D " + Shell(data) + " -A trust -U postgres -E UTF8 --no-sync >" +
                  Shell(dir_ + "/initdb.log") + " 2>&1")) != 0) {
    throw std::runtime_error("initdb failed; see " + dir_ + "/initdb.log");
  }
  // Another program may take the probed port before the cluster binds it: try a few.
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    int port = FreeLoopbackPort();
    // The Unix socket goes into the cluster's own folder, away from any system-wide PostgreSQL.
    // The whole string is quoted once more below, since pg_ctl takes the server's options as a
    // single argument.
    std::string options = "-p " + std::to_string(port) + " -k " + dir_ +
                          " -c listen_addresses=127.0.0.1 -c max_connections=300 -c shared_buffers=32MB";
    if (Run(AsOwner(Shell(bin + "/pg_ctl") + " -D " + Shell(data) + " -l " + Shell(dir_ + "/server.log") + " -o " +
                    Shell(options) + " -w -t 60 start >/dev/null 2>&1")) == 0) {
      port_ = port;
    }
  }
  if (port_ == 0) throw std::runtime_error("PostgreSQL did not start; see " + dir_ + "/server.log");

  // The cluster is stopped and its folder removed when this program ends, however it ends.
  watchdog_fd_ = RunWhenThisProgramEnds(
      AsOwner(Shell(bin + "/pg_ctl") + " -D " + Shell(data) + " -m fast -w stop >/dev/null 2>&1") + "; rm -rf " +
      Shell(dir_));
}

std::string PgCluster::NewDatabase() {
  std::string name = "velmora_t" + std::to_string(++next_db_);
  std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
  // CREATE DATABASE needs an existing database to connect to and cannot run inside a transaction
  // block, hence the postgres database and the nontransaction. The counter keeps names apart
  // within this cluster.
  pqxx::connection c(base + "postgres");
  pqxx::nontransaction w(c);
  w.exec("CREATE DATABASE " + name);
  return base + name;
}

// Exactly one of the folder and the URL gets set, and the other methods choose by whether the
// folder exists. Any engine name other than "postgres" gets a folder.
StoreSpec::StoreSpec(const std::string& engine) : engine_(engine) {
  if (engine == "postgres") {
    url_ = PgCluster::Get().NewDatabase();
  } else {
    dir_ = std::make_unique<TempDir>();
  }
}

std::vector<std::string> StoreSpec::Args() const {
  if (dir_) return {"--data", dir_->path() + "/store"};
  return {"--postgres", url_};
}

std::string StoreSpec::Location() const {
  if (dir_) return dir_->path() + "/store/velmora-server.db";
  return url_;
}

void ReportFault(const std::string& what) {
  // In a test program the fault fails the test that runs (or, between tests, the program).
  if (::testing::UnitTest::GetInstance()->total_test_count() > 0) {
    ADD_FAILURE() << what;
    return;
  }
  std::fprintf(stderr, "%s\n", what.c_str());
}

namespace {

// Reads the encoding that Reap stores: 3 gives "exit code 3" and -9 gives "signal 9".
std::string StatusText(int status) {
  return status >= 0 ? "exit code " + std::to_string(status) : "signal " + std::to_string(-status);
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// A program built with the sanitizers takes longer to give the stakes back and exit.
constexpr auto kStopBound = std::chrono::seconds(10);
// Starting up includes preparing a fresh PostgreSQL database.
constexpr auto kStartBound = std::chrono::seconds(60);

}  // namespace

// Returns only once the server has printed its port, so a constructed object can be connected to
// right away; otherwise it throws with the output. Port 0 makes the system choose, which lets many
// servers run side by side.
ServerProcess::ServerProcess(std::vector<std::string> args, const std::vector<std::string>& env)
    : dir_(std::make_unique<TempDir>()), log_(dir_->path() + "/server.log") {
  std::vector<std::string> argv_s = {ServerBinary()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  argv_s.push_back("--listen");
  argv_s.push_back("127.0.0.1:0");
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_s, so that vector must not change from here until
  // the exec. The environment below is built the same way.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The given entries come before the inherited ones, so a lookup that stops at the first match
  // finds the test's value when a name occurs twice.
  std::vector<std::string> env_s = env;
  for (char** e = ::environ; *e; ++e) env_s.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Opened before the fork: the child only redirects and starts the program. Both of its
  // outputs go to one file, in the order it wrote them.
  const int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot make " + log_);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server goes with the test program, however the program ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    ::execve(argv[0], argv.data(), envp.data());
    // Between fork and exec the child keeps to plain system calls: another thread may have held a
    // lock, such as the allocator's, at the moment of the fork.
    const char message[] = "velmora-server could not be started\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    ::_exit(127);
  }
  ::close(log_fd);
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv_s[0]);
  // It says where it listens once it does.
  const std::regex listening("listening on wss?://127\\.0\\.0\\.1:([0-9]+)/");
  const auto until = std::chrono::steady_clock::now() + kStartBound;
  for (;;) {
    std::smatch m;
    const std::string out = Output();
    if (std::regex_search(out, m, listening)) {
      port_ = static_cast<uint16_t>(std::stoi(m[1]));
      return;
    }
    const bool ended = Reap(false);
    if (ended || std::chrono::steady_clock::now() >= until) {
      // The destructor does not run for an object whose constructor throws, so a server that is
      // still running must be killed and collected here.
      if (!ended) {
        ::kill(pid_, SIGKILL);
        Reap(true);
      }
      settled_ = true;
      throw std::runtime_error("velmora-server did not start (" +
                               (ended ? StatusText(*ended_) : std::string("no word of a port within 60 s")) +
                               "); it printed:\n" + Describe());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::~ServerProcess() {
  // Stopping first completes the output before it is printed. A fault has already carried the
  // output or the report with it, so told_ prevents a second copy.
  Stop();
  // What it printed goes with a failed test, whatever failed it.
  if (::testing::UnitTest::GetInstance()->total_test_count() > 0 && ::testing::Test::HasFailure() && !told_) {
    std::fprintf(stderr, "--- velmora-server on port %u printed:\n%s\n---\n", port_, Describe().c_str());
  }
}

std::string ServerProcess::Output() const { return ReadFile(log_); }

std::string ServerProcess::Describe() const {
  std::string out = Output();
  // The end of the output is the part kept, as that is where a failing program says why.
  if (out.size() > 4000) out = "..." + out.substr(out.size() - 4000);
  return out;
}

// Collects the process if it has ended and tells whether it has. The end is handled once: pid_
// becomes -1, so no later signal can hit another process that got the same number, and ended_
// keeps the result for later calls. Without the first check, waitpid with -1 would wait for any
// child of the test program.
bool ServerProcess::Reap(bool block) {
  if (pid_ <= 0) return ended_.has_value();
  int status = 0;
  if (::waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
  pid_ = -1;
  // Exit codes are stored as they are and signals as negative numbers, so a server ended by
  // SIGKILL is -9.
  ended_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  CheckOutput();
  return true;
}

void ServerProcess::CheckOutput() {
  const std::string report = SanitizerReport(Output());
  if (report.empty()) return;
  // Remembered so that Stop does not report the non-zero exit that comes with the report as a
  // second fault.
  sanitizer_report_ = true;
  Fault("velmora-server's sanitizer report:\n" + report);
}

void ServerProcess::Fault(const std::string& what) {
  told_ = true;
  ReportFault(what);
}

// Asking also collects a server that has ended, but does not settle it, so a later Stop still
// reports an end nobody expected.
bool ServerProcess::Alive() { return pid_ > 0 && !Reap(false); }

// Gives the exit code, or the negative signal number, and may be called repeatedly: once settled,
// later calls return the same value without a new fault. A result of -1 means there was no process
// to stop.
int ServerProcess::Stop() {
  if (pid_ > 0 && !Reap(false)) {
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kStopBound;
    while (!Reap(false)) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid_, SIGKILL);
        Reap(true);
        settled_ = true;
        Fault("velmora-server did not end within 10 s of SIGTERM; it printed:\n" + Describe());
        return -SIGKILL;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    settled_ = true;
    if (*ended_ != 0 && !sanitizer_report_) {
      Fault("velmora-server ended with " + StatusText(*ended_) + " on SIGTERM; it printed:\n" + Describe());
    }
    return *ended_;
  }
  if (!ended_) return -1;
  // It had ended before the test stopped it: by the test's hand, seen by the test, or unseen.
  if (!settled_) {
    settled_ = true;
    if (!sanitizer_report_) {
      Fault("velmora-server ended by itself (" + StatusText(*ended_) +
                  ") before the test stopped it; it printed:\n" + Describe());
    }
  }
  return *ended_;
}

// For tests that expect the server to end without being stopped. On a timeout the result is empty
// and the server keeps running, still to be stopped.
std::optional<int> ServerProcess::WaitEnded(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 && !ended_) return -1;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  settled_ = true;
  return *ended_;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waiting here means the process is really gone on return, so a new server can be started on the
  // same store. Stop then returns -9 without a fault.
  Reap(true);
  settled_ = true;
}

// Runs the program to its end with the two outputs kept apart, unlike a ServerProcess. No --listen
// is added, and quoting keeps each argument whole, even an empty one.
RunResult RunServerCommand(const std::vector<std::string>& args) {
  TempDir tmp;
  std::string command = Shell(ServerBinary());
  for (const auto& a : args) {
    command += ' ';
    command += Shell(a);
  }
  command += " >" + Shell(tmp.path() + "/out") + " 2>" + Shell(tmp.path() + "/err");
  RunResult r;
  int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(tmp.path() + "/out");
  r.err = ReadFile(tmp.path() + "/err");
  if (const std::string report = SanitizerReport(r.err); !report.empty()) {
    ReportFault("velmora-server's sanitizer report:\n" + report);
  }
  return r;
}

// One of the two streams is set, by the client's constructor, and With passes whichever it is to
// the given function. The streams use the io_context and the TLS context, so those are declared
// first and destroyed last.
struct Client::Impl {
  asio::io_context ioc;
  ssl::context tls_ctx{ssl::context::tls_client};
  std::unique_ptr<websocket::stream<beast::tcp_stream>> plain;
  std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
  beast::flat_buffer buffer;

  template <class F>
  auto With(F&& f) {
    return plain ? f(*plain) : f(*secure);
  }

  // Runs one asynchronous operation to its end or the timeout.
  template <class Start>
  beast::error_code Await(Start&& start, std::chrono::milliseconds timeout) {
    bool done = false;
    beast::error_code result;
    // The defaulted size lets one handler serve both closing, which reports just an error, and
    // reading, which also reports a byte count.
    start([&](beast::error_code ec, size_t = 0) {
      result = ec;
      done = true;
    });
    // An io_context that ran out of work stays stopped, and without the restart the next run would
    // return at once.
    ioc.restart();
    ioc.run_for(timeout);
    if (!done) {
      // The pending handler refers to the local variables above, so after the cancel the context
      // runs until that handler has been called; returning earlier would leave it with dead
      // references.
      With([](auto& ws) { beast::get_lowest_layer(ws).cancel(); });
      ioc.restart();
      ioc.run();
      return asio::error::timed_out;
    }
    return result;
  }
};

// Connecting and the handshakes throw on failure, so an existing client has an open WebSocket.
// That is what makes a plain client on a TLS port show up as an exception.
Client::Client(uint16_t port, ClientOptions options) : impl_(std::make_unique<Impl>()) {
  tcp::socket socket(impl_->ioc);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  if (options.tls) {
    impl_->tls_ctx.set_verify_mode(ssl::verify_peer);
    impl_->tls_ctx.load_verify_file(options.ca_file);
    impl_->secure = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(std::move(socket),
                                                                                             impl_->tls_ctx);
    // Verifying the chain alone would accept a certificate issued for another host; this also
    // compares its name with the address connected to.
    impl_->secure->next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    impl_->secure->next_layer().handshake(ssl::stream_base::client);
    impl_->secure->handshake("127.0.0.1", "/");
  } else {
    impl_->plain = std::make_unique<websocket::stream<beast::tcp_stream>>(std::move(socket));
    impl_->plain->handshake("127.0.0.1", "/");
  }
  // A message above 8 MiB, 8,388,608 bytes, makes the read fail.
  impl_->With([](auto& ws) { ws.read_message_max(8 * 1024 * 1024); });
}

Client::~Client() {
  impl_->With([&](auto& ws) {
    // A polite close waits up to two seconds for the server's answer, and its result is ignored
    // because the server may already be gone.
    if (ws.is_open()) impl_->Await([&](auto h) { ws.async_close(websocket::close_code::normal, h); },
                                   std::chrono::seconds(2));
  });
}

void Client::SendText(const std::string& frame) {
  impl_->With([&](auto& ws) {
    // The type stays set on the stream until changed, so both senders set it before writing.
    ws.text(true);
    ws.write(asio::buffer(frame));
  });
}

void Client::SendBinary(const std::string& frame) {
  impl_->With([&](auto& ws) {
    ws.binary(true);
    ws.write(asio::buffer(frame));
  });
}

json Client::Receive(std::chrono::milliseconds timeout) {
  // A read appends to the buffer, so the previous message has to go first or the two would be
  // parsed together.
  impl_->buffer.clear();
  beast::error_code ec =
      impl_->With([&](auto& ws) { return impl_->Await([&](auto h) { ws.async_read(impl_->buffer, h); }, timeout); });
  if (ec) throw std::runtime_error("no message: " + ec.message());
  return json::parse(beast::buffers_to_string(impl_->buffer.data()));
}

// Sends the request under a fresh id and returns the message whose "re" equals it. Other messages
// that arrive meanwhile are dropped, so a test that needs one must read it with Receive. The
// timeout applies to each message, not to the whole call.
json Client::Call(json request) {
  int64_t id = next_id_++;
  request["id"] = id;
  SendText(request.dump());
  for (;;) {
    json m = Receive();
    if (m.contains("re") && m["re"] == id) return m;
  }
}

// Skips messages until the server closes and returns the close code, or -1 on a timeout or another
// error. The deadline covers them all: with 5 s allowed and a message after 2 s, the next read
// gets 3 s.
int Client::WaitClosed(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    impl_->buffer.clear();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    beast::error_code ec =
        impl_->With([&](auto& ws) { return impl_->Await([&](auto h) { ws.async_read(impl_->buffer, h); }, left); });
    if (ec == websocket::error::closed) return impl_->With([](auto& ws) { return static_cast<int>(ws.reason().code); });
    if (ec) return -1;
  }
}

json Client::Hello() { return Call({{"type", "hello"}, {"version", 1}, {"client", "velmora-tests"}}); }

// The offset moves the clock before the date is taken, so 86400 gives tomorrow's date in UTC and
// -86400 yesterday's.
std::string UtcDate(int64_t offset_seconds) {
  std::time_t t = std::time(nullptr) + offset_seconds;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Reduces an answer to one word for comparing: "ok", else its error code, or "?" when it has none.
std::string Outcome(const json& answer) {
  if (answer.value("type", "") == "ok") return "ok";
  return answer.value("code", "?");
}

}  // namespace velmora::test
