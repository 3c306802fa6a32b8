/*
 * Starts a private redis-server for the tests, and relays connections to a Redis with its answers
 * held back. RedisServer forks the child, polls its port until something answers, and keeps the
 * pid and port that stopping, pausing and restarting act on. SlowRedisLink accepts in one thread
 * and gives each client a relay thread, which opens its own connection to Redis and queues the
 * answers until they are due. Those threads poll a stop flag, so destroying the link waits until
 * they have noticed it.
 */
#include "tests/server/redis_harness.h"

#include "tests/server/harness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// True once something accepts on the port and answers PING.
bool Answers(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // A listener that accepts but stays silent would block the read, and Launch's deadline with
    // it. After one second the read fails and the port counts as not answering.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const char ping[] = "PING\r\n";
    char buf[64];
    // Any reply will do: "+PONG", or "-NOAUTH" from a server that wants a password.
    ok = ::write(fd, ping, sizeof ping - 1) == static_cast<ssize_t>(sizeof ping - 1) && ::read(fd, buf, sizeof buf) > 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

RedisServer::RedisServer(std::vector<std::string> extra) : extra_(std::move(extra)) {
  std::string templ = (fs::temp_directory_path() / "velmora-redis-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the final name is known only after the call.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;

  // Set up before the first launch, so the folder is already covered if all attempts fail and the
  // constructor throws, when the destructor does not run.
  watchdog_fd_ = RunWhenThisProgramEnds("rm -rf '" + dir_ + "'");

  // Another program may take the probed port first: try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (Launch(FreeLoopbackPort())) return;
  }
  throw std::runtime_error("redis-server did not start; see " + dir_ + "/redis.log");
}

RedisServer::~RedisServer() {
  Resume();
  Kill();
  if (watchdog_fd_ >= 0) ::close(watchdog_fd_);  // the watchdog removes the folder
}

// Waits up to ten seconds for an answer. pid_ and port_ change only on success, so Restart can
// keep trying the old port_; after false no child of this call is left running or unreaped.
bool RedisServer::Launch(int port) {
  std::vector<std::string> args = {"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
                                   "--save", "", "--appendonly", "no", "--daemonize", "no", "--dir", dir_,
                                   "--logfile", dir_ + "/redis.log"};
  args.insert(args.end(), extra_.begin(), extra_.end());
  // Built before the fork, because a child forked from a program with several threads must not
  // allocate. The pointers borrow the buffers of args, which must not change until the exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execvp("redis-server", argv.data());
    ::_exit(127);
  }
  if (pid < 0) return false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // it ended: the port was taken
    if (Answers(port)) {
      // Someone else's server may hold the port, and ours is then about to end.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      pid_ = pid;
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

// Waiting reaps the child, so its pid cannot pass to another process while pid_ holds it. The
// checks for a positive pid_ matter: kill with -1 would signal every process the user may reach.
void RedisServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Kill leaves port_ alone, so url() stays valid for clients across the restart. The new server
// starts empty.
void RedisServer::Restart() {
  Kill();
  // The port was just freed; it may take a moment to be bindable again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (Launch(port_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("redis-server did not start again on port " + std::to_string(port_));
}

void RedisServer::Pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void RedisServer::Resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

SlowRedisLink::SlowRedisLink(int redis_port) : redis_port_(redis_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free one; getsockname reads it back.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("the slow link cannot listen");
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, so relays_ no longer grows while it is walked. Relays never take
// mutex_, so joining them under it cannot deadlock, but one asleep over a late answer is waited
// for.
SlowRedisLink::~SlowRedisLink() {
  stopping_ = true;
  acceptor_.join();
  std::lock_guard lock(mutex_);
  for (std::thread& t : relays_) t.join();
  ::close(listen_fd_);
}

void SlowRedisLink::Accept() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop see stopping_, which a blocking accept would not.
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void SlowRedisLink::Relay(int client) {
  using Clock = std::chrono::steady_clock;
  int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(redis_port_));
  // send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an error instead
  // of a SIGPIPE that would end the test program.
  auto send_all = [](int fd, const char* data, size_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  };
  struct Held {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Held> held;  // Redis's answers, oldest first
  bool open = ::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  char buf[16384];
  while (open && !stopping_) {
    int wait = 20;
    if (!held.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now()).count();
      // Due in 7 ms waits 7, due in 300 waits 20, overdue waits 0; the cap bounds how late
      // stopping_ is noticed.
      wait = static_cast<int>(std::clamp<int64_t>(left, 0, 20));
    }
    pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    ::poll(p, 2, wait);
    if (p[0].revents) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      open = n > 0 && send_all(upstream, buf, static_cast<size_t>(n));
    }
    if (open && p[1].revents) {
      ssize_t n = ::recv(upstream, buf, sizeof buf, 0);
      if (n > 0) {
        // The due time is fixed on arrival, so a later Delay does not touch what is already held.
        // Only the front is ever sent: after a cut from 500 ms to 0, new answers still wait behind
        // the older ones.
        held.push_back({Clock::now() + std::chrono::milliseconds(delay_ms_.load()), std::string(buf, static_cast<size_t>(n))});
      } else {
        open = false;
      }
    }
    while (open && !held.empty() && held.front().due <= Clock::now()) {
      open = send_all(client, held.front().bytes.data(), held.front().bytes.size());
      held.pop_front();
    }
  }
  // What Redis said before it closed still reaches the client, late as it is.
  while (!stopping_ && !held.empty()) {
    std::this_thread::sleep_until(held.front().due);
    if (!send_all(client, held.front().bytes.data(), held.front().bytes.size())) break;
    held.pop_front();
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace velmora::test
