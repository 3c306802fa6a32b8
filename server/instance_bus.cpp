// The instance bus on Redis pub/sub: messages go out through the client's pool (PUBLISH);
// one thread of the bus holds a subscribed connection, reads what comes in, and changes
// the subscriptions as players come and go. It pings Redis while all is quiet, so a Redis
// that hangs (silent for the `silence` of the options; a late answer is only slow) is
// noticed too, and it connects again, with every subscription, when Redis comes back and
// serves (not while it is still loading its data).
#include "server/instance_bus.h"

#include <fcntl.h>
#include <hiredis.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/redis_client.h"

namespace velmora::server {
namespace {

using Clock = std::chrono::steady_clock;

// Dispatch tells the two kinds of message apart by these prefixes, and every instance must use the
// same ones to hear the others.
const std::string kInstanceChannel = "velmora:instance:";
const std::string kPlayerChannel = "velmora:player:";

// Splits whole seconds from the rest: 1500 ms becomes 1 s and 500000 us.
timeval Timeval(std::chrono::milliseconds d) {
  return {static_cast<time_t>(d.count() / 1000), static_cast<suseconds_t>((d.count() % 1000) * 1000)};
}

// Callers on other threads never touch the subscribed connection: they publish through
// `publisher_`, or leave a Change in `pending_` and wake the bus thread through the pipe. That
// thread alone reads, subscribes and calls the handlers, so a slow handler holds up all incoming
// messages.
class RedisBus : public InstanceBus {
 public:
  RedisBus(RedisAddress address, std::string instance, RedisSharedStateOptions options, Handlers handlers)
      : address_(std::move(address)),
        instance_(std::move(instance)),
        options_(std::move(options)),
        handlers_(std::move(handlers)),
        publisher_(address_, {options_.timeout, options_.silence, 8, options_.password,
                              RedisClientName("velmora-bus:", instance_)}) {
    // Both ends must not block: Drain reads until the pipe is empty, and Wake may meet a full one.
    // The thread starts last, once everything it uses exists.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw SharedStateError("cannot make the bus's wake-up pipe");
    thread_ = std::thread([this] { Loop(); });
  }

  ~RedisBus() override {
    // The flag is set before the wake-up, so the woken thread sees it; the pipe is closed only
    // after the join, as the thread polls it until then.
    stopping_ = true;
    Wake();
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  const std::string& instance() const override { return instance_; }

  bool ToInstance(const std::string& instance, const std::string& message) override {
    // PUBLISH answers with the number of subscribers that got the message, so zero means that
    // nobody listens on that instance's channel.
    return publisher_.Command({"PUBLISH", kInstanceChannel + instance, message}).integer > 0;
  }

  int ToPlayer(const std::string& account_id, const std::string& message) override {
    return static_cast<int>(publisher_.Command({"PUBLISH", kPlayerChannel + account_id, message}).integer);
  }
  int Listeners(const std::string& account_id) override {
    // [channel, count]
    RedisValue v = publisher_.Command({"PUBSUB", "NUMSUB", kPlayerChannel + account_id});
    return v.items.size() == 2 ? static_cast<int>(v.items[1].integer) : 0;
  }

  void Listen(const std::string& account_id) override {
    std::lock_guard lock(mutex_);
    // Calls are counted per account, so a second Listen for the same player sends nothing.
    // Counting and queueing under one lock keeps the queued changes in the order of the counts.
    if (++listened_[account_id] == 1) {
      pending_.push_back({true, kPlayerChannel + account_id});
      Wake();
    }
  }

  void Unlisten(const std::string& account_id) override {
    std::lock_guard lock(mutex_);
    auto it = listened_.find(account_id);
    // An account that is not listened to is ignored, so a count never drops below zero.
    if (it == listened_.end()) return;
    if (--it->second == 0) {
      // Erased at zero, because Serve subscribes to every account still in the map when it
      // connects again.
      listened_.erase(it);
      pending_.push_back({false, kPlayerChannel + account_id});
      Wake();
    }
  }

  bool Connected() const override { return connected_; }

 private:
  struct Change {
    bool subscribe;
    std::string channel;
  };

  void Wake() {
    char c = 1;
    // The result can be ignored: when the pipe is full, the bytes already in it will wake the
    // thread.
    ssize_t ignored = ::write(wake_[1], &c, 1);
    (void)ignored;
  }

  // Sleeps up to `d`, or less when woken.
  void Nap(std::chrono::milliseconds d) {
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(d.count()));
    // Leftover bytes would make the next poll return at once.
    Drain();
  }

  void Drain() {
    char buf[256];
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
  }

  // Returns a connection ready to subscribe, which the caller must free, or null after freeing it
  // here. AUTH goes first, as a Redis with a password refuses the other commands before it.
  redisContext* Open() {
    redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, Timeval(options_.timeout));
    if (!c || c->err) {
      if (c) redisFree(c);
      return nullptr;
    }
    // Connecting is bound by `timeout`, but later answers by the longer-suffering `silence`, so
    // that a slow Redis is not taken for a dead one.
    redisSetTimeout(c, Timeval(options_.silence));
    redisEnableKeepAlive(c);
    auto simple = [&](std::vector<std::string> args) {
      std::vector<const char*> argv;
      std::vector<size_t> lens;
      for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
      }
      auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
      bool ok = r && r->type != REDIS_REPLY_ERROR;
      if (r) freeReplyObject(r);
      return ok;
    };
    // A Redis that is loading its data lets a client subscribe, but serves nothing else yet:
    // the bus listens again only once PING is answered.
    if ((!options_.password.empty() && !simple({"AUTH", options_.password})) || !simple({"PING"}) ||
        !simple({"CLIENT", "SETNAME", RedisClientName("velmora-bus-listen:", instance_)})) {
      redisFree(c);
      return nullptr;
    }
    return c;
  }

  // Queues one command and writes it out; false when the connection failed.
  static bool Write(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    if (redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()) != REDIS_OK) return false;
    int done = 0;
    // One call may write only part of the buffer; `done` is set once it is empty.
    while (!done) {
      if (redisBufferWrite(c, &done) != REDIS_OK) return false;
    }
    return true;
  }

  // Subscribes to every channel at once, in commands of a bounded size.
  static bool Subscribe(redisContext* c, bool subscribe, const std::vector<std::string>& channels) {
    // For 1300 channels this makes three commands, of 512, 512 and 276 channels.
    for (size_t i = 0; i < channels.size(); i += 512) {
      std::vector<std::string> args = {subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE"};
      for (size_t k = i; k < channels.size() && k < i + 512; ++k) args.push_back(channels[k]);
      if (!Write(c, args)) return false;
    }
    return true;
  }

  void Dispatch(const redisReply* r) {
    // Any answer, an error too, shows that Redis is there.
    if (r->type == REDIS_REPLY_ERROR) awaiting_pong_ = false;
    // On a subscribed connection even the answer to PING comes as an array whose first element
    // names its kind.
    if (r->type != REDIS_REPLY_ARRAY || r->elements < 2 || r->element[0]->type != REDIS_REPLY_STRING) return;
    std::string kind(r->element[0]->str, r->element[0]->len);
    if (kind == "pong") {
      awaiting_pong_ = false;
      return;
    }
    // Drops the confirmations of SUBSCRIBE and UNSUBSCRIBE, which also have three elements.
    if (kind != "message" || r->elements != 3) return;
    std::string channel(r->element[1]->str, r->element[1]->len);
    std::string payload(r->element[2]->str, r->element[2]->len);
    // An exception that left the bus thread would end the whole process, so a failing handler
    // costs only its one message.
    try {
      if (channel.rfind(kPlayerChannel, 0) == 0) {
        if (handlers_.player) handlers_.player(channel.substr(kPlayerChannel.size()), payload);
      } else if (handlers_.instance) {
        handlers_.instance(payload);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: a message of another instance failed: %s\n", e.what());
    }
  }

  // One subscribed connection, to its end; whether it ended because the bus stops.
  bool Serve(redisContext* c) {
    std::vector<std::string> channels = {kInstanceChannel + instance_};
    {
      // The map already reflects every queued change, so the queue is cleared under the same lock.
      // A change made after it is queued anew and sent by the loop below.
      std::lock_guard lock(mutex_);
      for (const auto& [account, n] : listened_) channels.push_back(kPlayerChannel + account);
      pending_.clear();
    }
    if (!Subscribe(c, true, channels)) return false;
    SetConnected(true);
    // A ping left unanswered on the previous connection would otherwise count against this one and
    // could end it at once.
    awaiting_pong_ = false;
    auto quiet_since = Clock::now();
    // With a timeout of 1000 ms a ping follows 500 ms of quiet; the floor of 100 ms keeps a short
    // timeout from flooding Redis.
    const auto ping_every = std::max(std::chrono::milliseconds(100), options_.timeout / 2);
    while (!stopping_) {
      pollfd p[2] = {{c->fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(p, 2, static_cast<int>(std::min<int64_t>(ping_every.count(), 250)));
      if (stopping_) return true;
      if (p[1].revents) {
        Drain();
        std::deque<Change> changes;
        {
          std::lock_guard lock(mutex_);
          // Swapped out so that the writes to Redis happen without the lock, and Listen and
          // Unlisten never wait for the network.
          changes.swap(pending_);
        }
        for (const Change& ch : changes) {
          if (!Subscribe(c, ch.subscribe, {ch.channel})) return false;
        }
      }
      // A closed or broken connection shows up here too, and the read then fails and ends Serve.
      if (p[0].revents) {
        if (redisBufferRead(c) != REDIS_OK) return false;
        for (;;) {
          void* reply = nullptr;
          if (redisGetReplyFromReader(c, &reply) != REDIS_OK) return false;
          // One read can bring several replies or part of one; a null reply means the rest has yet
          // to arrive and stays in the reader.
          if (!reply) break;
          Dispatch(static_cast<redisReply*>(reply));
          freeReplyObject(reply);
        }
        quiet_since = Clock::now();
        // While a pong is due, the silence check below runs even if messages keep coming.
        if (!awaiting_pong_) continue;
      }
      auto now = Clock::now();
      if (awaiting_pong_) {
        if (now - ping_sent_ > options_.silence) return false;  // Redis hangs
      } else if (now - quiet_since > ping_every) {
        if (!Write(c, {"PING"})) return false;
        awaiting_pong_ = true;
        ping_sent_ = now;
      }
    }
    return true;
  }

  void SetConnected(bool up) {
    // The handler hears only of changes: a first connection attempt that fails goes from false to
    // false and is not reported.
    if (connected_.exchange(up) != up && handlers_.connection) handlers_.connection(up);
  }

  void Loop() {
    auto backoff = std::chrono::milliseconds(50);
    // Set during an outage, so that it is logged once and not at every attempt.
    bool told = false;
    while (!stopping_) {
      redisContext* c = Open();
      if (!c) {
        SetConnected(false);
        if (!told) {
          std::fprintf(stderr, "velmora-server: the instance bus cannot reach Redis at %s; trying again\n",
                       address_.Describe().c_str());
          told = true;
        }
        Nap(backoff);
        // The wait doubles from 50 ms through 100, 200, 400 and 800 to at most 1000; a connection
        // that opens resets it.
        backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
        continue;
      }
      backoff = std::chrono::milliseconds(50);
      if (told) {
        std::fprintf(stderr, "velmora-server: the instance bus reaches Redis at %s again\n", address_.Describe().c_str());
        told = false;
      }
      bool stop = Serve(c);
      // Skipped on a stop, so no loss of Redis is reported while the bus is being destroyed.
      if (!stop) SetConnected(false);
      redisFree(c);
      if (stop) break;
      std::fprintf(stderr, "velmora-server: the instance bus lost Redis at %s; connecting again\n",
                   address_.Describe().c_str());
      told = true;
    }
  }

  // The order matters: `publisher_` is built from the address, name and options above it, since
  // the constructor's parameters have been moved from by then.
  RedisAddress address_;
  std::string instance_;
  RedisSharedStateOptions options_;
  Handlers handlers_;
  RedisClient publisher_;

  std::mutex mutex_;
  // How many Listen calls are open per account, never zero; guarded by `mutex_`, like `pending_`.
  std::map<std::string, int> listened_;
  std::deque<Change> pending_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  bool awaiting_pong_ = false;  // the bus thread's own
  Clock::time_point ping_sent_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<InstanceBus> RedisInstanceBus(const std::string& url, const std::string& instance_name,
                                              const RedisSharedStateOptions& options, InstanceBus::Handlers handlers) {
  std::string error;
  RedisAddress address = ParseRedisUrl(url, error);
  // Only a bad address is refused here; reaching Redis is left to the bus thread, which keeps
  // trying.
  if (!error.empty()) throw SharedStateError(error);
  return std::make_unique<RedisBus>(address, instance_name, options, std::move(handlers));
}

}  // namespace velmora::server
