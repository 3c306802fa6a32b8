/*
 * Sends commands and scripts to Redis over a pool of blocking connections and turns replies into
 * RedisValue. Command and Eval build the argument list; Call borrows a connection, sends, gives it
 * back and asks again while Redis answers that it is not ready. The mutex guards the idle list and
 * the count of open connections, but is not held while connecting or waiting for a reply. An error
 * reply leaves a connection usable, while any other failure in sending closes it.
 */
#include "server/redis_client.h"

#include <hiredis.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velmora::server {
namespace {

std::optional<int> Integer(const std::string& s, int lo, int hi) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number: "6379x", "+6379" and " 6379" are refused, as is a value too
  // large for int.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

timeval Timeval(std::chrono::steady_clock::duration d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  // Also catches a negative duration, which a deadline already passed would give.
  if (us < 1000) us = 1000;  // a zero timeval would mean "no limit"
  return {static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
}

// Copies everything out, nested arrays included, so the reply can be freed afterwards. Lengths are
// used instead of terminators, which keeps zero bytes. Nil and the kinds not listed keep the
// default RedisValue.
RedisValue Convert(const redisReply* r) {
  RedisValue v;
  switch (r->type) {
    case REDIS_REPLY_STRING:
      v.kind = RedisValue::Kind::kString;
      v.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      v.kind = RedisValue::Kind::kStatus;
      v.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      v.kind = RedisValue::Kind::kInteger;
      v.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      v.kind = RedisValue::Kind::kArray;
      v.items.reserve(r->elements);
      for (size_t i = 0; i < r->elements; ++i) v.items.push_back(Convert(r->element[i]));
      break;
    default:
      break;
  }
  return v;
}

// A write to a connection that Redis has closed must fail with EPIPE, not end the process.
void IgnoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    // Replaces only the default action, so a handler the program has installed stays in place.
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  });
}

// An idle connection has nothing to read: anything readable is Redis closing it (a restart,
// a timeout on its side), and such a connection is dropped before it is used.
bool StillOpen(redisContext* c) {
  pollfd p{c->fd, POLLIN, 0};
  // A zero timeout makes this a look without waiting. A failed poll gives -1 and counts as not
  // open.
  return ::poll(&p, 1, 0) == 0;
}

}  // namespace

std::string RedisAddress::Describe() const {
  // An IPv6 host gets its brackets back so the port stays readable: "::1", 6379 and database 2
  // give "[::1]:6379/2".
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::string s = h + ":" + std::to_string(port);
  if (db != 0) {
    s += '/';
    s += std::to_string(db);
  }
  return s;
}

std::string RedisClientName(const std::string& prefix, const std::string& instance) {
  std::string name = prefix;
  // Redis refuses client names with spaces or line breaks, so "web 1" becomes "web_1". Only the
  // instance is cleaned; the prefix must already be fit.
  for (char c : instance) name += (c > ' ' && c < 127) ? c : '_';
  return name;
}

RedisAddress ParseRedisUrl(const std::string& url, std::string& error) {
  RedisAddress a;
  error.clear();
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) {
    error = "the Redis URL must look like redis://HOST:PORT[/DB], not \"" + url + "\"";
    return a;
  }
  std::string rest = url.substr(scheme.size());
  if (rest.find('@') != std::string::npos) {
    // This text leaves the URL out, because it may hold a password.
    error = "the Redis URL must not hold a password: set VELMORA_REDIS_PASSWORD instead";
    return a;
  }
  std::string path;
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    path = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
  }
  std::string port;
  // Kept apart from the text so that "host:" is refused for its empty port, while "host" keeps the
  // default one.
  bool port_given = false;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "the Redis URL has an unclosed [ in \"" + url + "\"";
      return a;
    }
    a.host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "the Redis URL has something after the host in \"" + url + "\"";
        return a;
      }
      port = after.substr(1);
      port_given = true;
    }
  } else if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
    a.host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    port_given = true;
  } else {
    a.host = rest;
  }
  if (a.host.empty()) {
    error = "the Redis URL names no host: \"" + url + "\"";
    return a;
  }
  if (port_given) {
    auto p = Integer(port, 1, 65535);
    if (!p) {
      error = "the Redis URL's port \"" + port + "\" is not a port";
      return a;
    }
    a.port = *p;
  }
  if (!path.empty()) {
    auto db = Integer(path, 0, 1'000'000);
    if (!db) {
      error = "the Redis URL's database \"" + path + "\" is not a number";
      return a;
    }
    a.db = *db;
  }
  return a;
}

RedisScript::RedisScript(std::string text) : text_(std::move(text)) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Redis names a cached script by the SHA-1 of its exact text, written as 40 lower-case hex
  // digits, so EVALSHA finds it only if this matches byte for byte.
  EVP_Digest(text_.data(), text_.size(), digest, &len, EVP_sha1(), nullptr);
  static const char* hex = "0123456789abcdef";
  for (unsigned i = 0; i < len; ++i) {
    sha1_ += hex[digest[i] >> 4];
    sha1_ += hex[digest[i] & 15];
  }
}

bool RedisIsAway(const std::string& error_reply) {
  // The whole first word is compared, so "BUSYGROUP" is not taken for "BUSY". A reply without a
  // space is used entire.
  std::string word = error_reply.substr(0, error_reply.find(' '));
  return word == "LOADING" || word == "BUSY" || word == "MASTERDOWN" || word == "TRYAGAIN";
}

// No connection is made here; the first call opens one. The options are raised to workable values:
// at least one connection, and a silence no shorter than the connect timeout.
RedisClient::RedisClient(RedisAddress address, RedisClientOptions options)
    : address_(std::move(address)), options_(std::move(options)) {
  IgnoreSigpipe();
  if (options_.max_connections < 1) options_.max_connections = 1;
  if (options_.silence < options_.timeout) options_.silence = options_.timeout;
}

RedisClient::~RedisClient() {
  // Frees the idle connections only. A borrowed one belongs to a running call, so no call may
  // still be under way.
  for (redisContext* c : idle_) redisFree(c);
}

void RedisClient::Fail(const std::string& what) const {
  throw SharedStateError("Redis at " + address_.Describe() + ": " + what);
}

redisContext* RedisClient::Connect(Clock::time_point deadline) {
  // A connection that is not made at once is not waited for as long as a reply: a Redis
  // that is not there is gone, not slow.
  auto limit = std::min<Clock::duration>(deadline - Clock::now(), options_.timeout);
  redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, Timeval(limit));
  if (!c) Fail("cannot make a connection");
  if (c->err) {
    // The text lives inside the context and must be copied before that is freed.
    std::string why = c->errstr;
    redisFree(c);
    Fail("cannot connect (" + why + ")");
  }
  redisEnableKeepAlive(c);
  // Nothing else owns the connection yet, so a failed setup step has to free it here. AUTH goes
  // first, since a Redis that wants a password refuses the other commands until then.
  try {
    if (!options_.password.empty()) {
      try {
        Send(c, {"AUTH", options_.password});
      } catch (const RedisReplyError&) {
        // Its text could echo what was sent; say only what went wrong.
        Fail("the password was refused");
      }
    }
    if (address_.db != 0) Send(c, {"SELECT", std::to_string(address_.db)});
    if (!options_.client_name.empty()) Send(c, {"CLIENT", "SETNAME", options_.client_name});
  } catch (...) {
    redisFree(c);
    throw;
  }
  return c;
}

redisContext* RedisClient::Borrow(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Takes the most recently returned connection first. Each dead one gives up its slot, so the
    // loop ends with a live one or with room to open another.
    while (!idle_.empty()) {
      redisContext* c = idle_.back();
      idle_.pop_back();
      if (StillOpen(c)) return c;
      redisFree(c);
      --open_;
    }
    if (open_ < options_.max_connections) {
      // The slot is taken before the lock is released, so other threads cannot pass the maximum
      // while this one connects. If connecting fails, the slot goes back and a waiter is woken.
      ++open_;
      lock.unlock();
      try {
        return Connect(deadline);
      } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
      }
    }
    // A timeout alone is not enough to fail: a connection returned or a slot freed just at the
    // deadline is still used on the next pass.
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
        open_ >= options_.max_connections) {
      Fail("every connection stayed busy past the time limit");
    }
  }
}

void RedisClient::Give(redisContext* c, bool healthy) {
  std::lock_guard lock(mutex_);
  if (healthy) {
    idle_.push_back(c);
  } else {
    redisFree(c);
    --open_;
  }
  // Returned or closed, either way one waiting thread can now go on.
  freed_.notify_one();
}

RedisValue RedisClient::Send(redisContext* c, const std::vector<std::string>& args) {
  // Each reply is waited for as long as Redis may be silent: a call of several round trips
  // (a fresh connection, a script sent whole) is not cut short because each came late.
  redisSetTimeout(c, Timeval(options_.silence));
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  // Passing lengths lets arguments hold spaces and zero bytes. The pointers lead into `args`,
  // which must stay unchanged during the call and hold at least the command name.
  auto* reply = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
  if (!reply) {
    std::string why = c->errstr;
    if (c->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK || why == std::strerror(EAGAIN))) {
      why = "no reply within " + std::to_string(options_.silence.count()) + " ms";
    } else if (c->err == REDIS_ERR_EOF) {
      why = "the connection was closed";
    }
    // No reply at all means a broken or silent connection, thrown as a different type from the
    // refusal below so that Call knows to close it.
    throw SharedStateError("Redis at " + address_.Describe() + ": " + why);
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    std::string text(reply->str, reply->len);
    freeReplyObject(reply);
    throw RedisReplyError("Redis at " + address_.Describe() + " refused " + args.front() + ": " + text, text);
  }
  RedisValue v = Convert(reply);
  freeReplyObject(reply);
  return v;
}

RedisValue RedisClient::Call(std::vector<std::string>& argv, const RedisScript* script) {
  // Bounds borrowing and retrying. A reply once asked for has its own full wait, so a call can
  // last longer than this.
  const auto deadline = Clock::now() + options_.silence;
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    std::string away;
    redisContext* c = nullptr;
    try {
      c = Borrow(deadline);
    } catch (const RedisReplyError& e) {
      // Setting up a new connection can meet a Redis that is still loading; that is retried like a
      // refused command.
      if (!RedisIsAway(e.reply())) throw;
      away = e.reply();
    }
    if (c) {
      try {
        RedisValue v;
        try {
          v = Send(c, argv);
        } catch (const RedisReplyError& e) {
          // Redis has not seen the script since it started: send it whole, which also keeps it.
          if (!script || e.reply().rfind("NOSCRIPT", 0) != 0) throw;
          // EVAL and EVALSHA share one layout, so only the first two entries change. The change
          // stays for later passes, which then send the whole text again.
          argv[0] = "EVAL";
          argv[1] = script->text();
          v = Send(c, argv);
        }
        Give(c, true);
        return v;
      } catch (const RedisReplyError& e) {
        Give(c, true);  // Redis answered: the connection is fine
        if (!RedisIsAway(e.reply())) throw;
        away = e.reply();
      } catch (...) {
        // Not retried: after a lost connection or a timeout, Redis may have carried the command
        // out already.
        Give(c, false);
        throw;
      }
    }
    // Redis did not carry the command out: it is asked again while the call may wait.
    if (Clock::now() + pause >= deadline) {
      Fail("not ready within " + std::to_string(options_.silence.count()) + " ms (" + away.substr(0, 120) + ")");
    }
    std::this_thread::sleep_for(pause);
    // Pauses run 20, 40, 80, 160 and then 250 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
}

RedisValue RedisClient::Command(const std::vector<std::string>& args) {
  // Call may rewrite its list, so it gets a copy.
  std::vector<std::string> argv = args;
  return Call(argv, nullptr);
}

RedisValue RedisClient::Eval(const RedisScript& script, const std::vector<std::string>& keys,
                             const std::vector<std::string>& args) {
  // The key count tells Redis where keys end: one key "k" with arguments "5" and "x" gives
  // EVALSHA, the hash, 1, k, 5, x.
  std::vector<std::string> argv = {"EVALSHA", script.sha1(), std::to_string(keys.size())};
  argv.insert(argv.end(), keys.begin(), keys.end());
  argv.insert(argv.end(), args.begin(), args.end());
  return Call(argv, &script);
}

}  // namespace velmora::server
