// Room queues, match logs and leases in Redis. Every change that touches more than one key
// is one Lua script, so it is atomic across every instance that shares the Redis.
#include "server/shared_state_redis.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

namespace velmora::server {
namespace {

const std::string kPrefix = "velmora:";
const std::string kQueueRoom = kPrefix + "queue-room";
const std::string kQueueTicket = kPrefix + "queue-ticket";
std::string QueueKey(const std::string& room) { return kPrefix + "queue:" + room; }
std::string LogKey(const std::string& match) { return kPrefix + "log:" + match; }
const std::string kLeaseDeadlines = kPrefix + "lease-deadlines";
const std::string kLeaseHolders = kPrefix + "lease-holders";
const std::string kLeaseRenewals = kPrefix + "lease-renewals";
std::string LeaseKey(const std::string& name) { return kPrefix + "lease:" + name; }

std::string Encode(const QueueTicket& t) {
  return nlohmann::json{{"account", t.account_id}, {"instance", t.instance}, {"joined", t.joined_ms}}.dump();
}

QueueTicket Decode(const std::string& s) {
  auto j = nlohmann::json::parse(s, nullptr, false);
  if (!j.is_object() || !j.contains("account") || !j["account"].is_string()) {
    throw SharedStateError("Redis holds a queue ticket that does not read: " + s.substr(0, 80));
  }
  QueueTicket t;
  t.account_id = j["account"].get<std::string>();
  t.instance = j.value("instance", "");
  t.joined_ms = j.value("joined", int64_t{0});
  return t;
}

// KEYS: queue-room, queue-ticket, the room's list. ARGV: account, room, ticket, key prefix.
const RedisScript kJoin(R"lua(
local old = redis.call('HGET', KEYS[1], ARGV[1])
if old then redis.call('LREM', ARGV[4] .. old, 0, ARGV[1]) end
redis.call('RPUSH', KEYS[3], ARGV[1])
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return 1
)lua");

// KEYS: queue-room, queue-ticket. ARGV: account, key prefix. The room it left, or nil.
const RedisScript kLeave(R"lua(
local old = redis.call('HGET', KEYS[1], ARGV[1])
if not old then return false end
redis.call('LREM', ARGV[2] .. old, 0, ARGV[1])
redis.call('HDEL', KEYS[1], ARGV[1])
redis.call('HDEL', KEYS[2], ARGV[1])
return old
)lua");

// KEYS: the room's list, queue-room, queue-ticket. ARGV: seats. The taken tickets, oldest
// first, or none when fewer wait.
const RedisScript kTakeGroup(R"lua(
local n = tonumber(ARGV[1])
if n <= 0 or redis.call('LLEN', KEYS[1]) < n then return {} end
local ids = redis.call('LRANGE', KEYS[1], 0, n - 1)
redis.call('LTRIM', KEYS[1], n, -1)
local out = {}
for i, id in ipairs(ids) do
  out[i] = redis.call('HGET', KEYS[3], id)
  redis.call('HDEL', KEYS[2], id)
  redis.call('HDEL', KEYS[3], id)
end
return out
)lua");

// KEYS: the room's list, queue-room, queue-ticket. ARGV: room, then account and ticket of
// each ticket in queue order. Accounts that wait somewhere already are left where they are.
const RedisScript kReturnGroup(R"lua(
for i = #ARGV - 1, 2, -2 do
  local account = ARGV[i]
  if redis.call('HEXISTS', KEYS[2], account) == 0 then
    redis.call('LPUSH', KEYS[1], account)
    redis.call('HSET', KEYS[2], account, ARGV[1])
    redis.call('HSET', KEYS[3], account, ARGV[i + 1])
  end
end
return 1
)lua");

// KEYS: the log. ARGV: event. The event's number in the log.
const RedisScript kAppend(R"lua(
redis.call('XADD', KEYS[1], '*', 'e', ARGV[1])
return redis.call('XLEN', KEYS[1])
)lua");

// KEYS: the log, the lease. ARGV: event, holder. The event's number, or 0 when the lease is
// another's.
const RedisScript kAppendHeld(R"lua(
if redis.call('GET', KEYS[2]) ~= ARGV[2] then return 0 end
redis.call('XADD', KEYS[1], '*', 'e', ARGV[1])
return redis.call('XLEN', KEYS[1])
)lua");

// KEYS: the log, the lease. ARGV: event, holder, the events the log is to hold already. The
// event's number; 0 when the lease is another's; -1 - n when the log holds n events instead.
const RedisScript kAppendAt(R"lua(
if redis.call('GET', KEYS[2]) ~= ARGV[2] then return 0 end
local n = redis.call('XLEN', KEYS[1])
if n ~= tonumber(ARGV[3]) then return -1 - n end
redis.call('XADD', KEYS[1], '*', 'e', ARGV[1])
return n + 1
)lua");

// KEYS: the log, the lease. ARGV: holder, then every event in order. The events in the log,
// or 0 when the lease is another's.
const RedisScript kRewrite(R"lua(
if redis.call('GET', KEYS[2]) ~= ARGV[1] then return 0 end
redis.call('DEL', KEYS[1])
for i = 2, #ARGV do redis.call('XADD', KEYS[1], '*', 'e', ARGV[i]) end
return redis.call('XLEN', KEYS[1])
)lua");

// Every lease is also in one sorted set, scored by its deadline in Redis's own milliseconds
// (0 once released), so that the leases nobody holds are found without reading the others;
// and in one hash naming its last holder ("" once released), so that whoever finds it run
// out knows whose it was. KEYS: the lease, the deadlines, the holders. ARGV: holder, time to
// live in ms, the lease's name. 1 when the holder holds it now.
const RedisScript kAcquire(R"lua(
local t = redis.call('TIME')
local deadline = string.format('%.0f', tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) + tonumber(ARGV[2]))
if redis.call('SET', KEYS[1], ARGV[1], 'NX', 'PX', ARGV[2]) then
  redis.call('ZADD', KEYS[2], deadline, ARGV[3])
  redis.call('HSET', KEYS[3], ARGV[3], ARGV[1])
  return 1
end
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  redis.call('ZADD', KEYS[2], deadline, ARGV[3])
  return 1
end
return 0
)lua");

const RedisScript kRenew(R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then
  local t = redis.call('TIME')
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  redis.call('ZADD', KEYS[2], string.format('%.0f', tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) + tonumber(ARGV[2])), ARGV[3])
  return 1
end
return 0
)lua");

// KEYS: the deadlines, the holders, the renewals. ARGV: holder, time to live in ms, the key
// prefix of leases, then the names. Renews what the holder holds, takes again what ran out
// while it was the holder's last (or what Redis no longer knows of: it came back empty), and
// counts the renewal. {the names another holds or had since, the names taken again}.
const RedisScript kRenewAll(R"lua(
local t = redis.call('TIME')
local deadline = string.format('%.0f', tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) + tonumber(ARGV[2]))
local lost, retaken = {}, {}
for i = 4, #ARGV do
  local name = ARGV[i]
  local key = ARGV[3] .. name
  local holder = redis.call('GET', key)
  if holder == ARGV[1] then
    redis.call('PEXPIRE', key, ARGV[2])
    redis.call('ZADD', KEYS[1], deadline, name)
  elseif holder then
    lost[#lost + 1] = name
  else
    local last = redis.call('HGET', KEYS[2], name)
    if last and last ~= ARGV[1] then
      lost[#lost + 1] = name
    else
      redis.call('SET', key, ARGV[1], 'PX', ARGV[2])
      redis.call('ZADD', KEYS[1], deadline, name)
      redis.call('HSET', KEYS[2], name, ARGV[1])
      retaken[#retaken + 1] = name
    end
  end
end
redis.call('HINCRBY', KEYS[3], ARGV[1], 1)
return {lost, retaken}
)lua");

// KEYS: the lease, the deadlines, the holders. ARGV: holder, the lease's name.
const RedisScript kRelease(R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('DEL', KEYS[1])
  redis.call('ZADD', KEYS[2], 0, ARGV[2])
  redis.call('HSET', KEYS[3], ARGV[2], '')
end
return 1
)lua");

const RedisScript kRetire(R"lua(
local holder = redis.call('GET', KEYS[1])
if holder == ARGV[1] or not holder then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], ARGV[2])
  redis.call('HDEL', KEYS[3], ARGV[2])
end
return 1
)lua");

// KEYS: the deadlines. ARGV: the key prefix of leases, the most to give. The leases whose
// deadline has passed and that nobody holds, the longest gone first.
const RedisScript kExpired(R"lua(
local t = redis.call('TIME')
local now = string.format('%.0f', tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000))
local out = {}
for _, name in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now, 'LIMIT', 0, tonumber(ARGV[2]))) do
  if redis.call('EXISTS', ARGV[1] .. name) == 0 then out[#out + 1] = name end
end
return out
)lua");

// KEYS: the deadlines, the holders, the renewals. ARGV: as kExpired. {name, last holder, …},
// and every holder's renewals.
const RedisScript kLapsed(R"lua(
local t = redis.call('TIME')
local now = string.format('%.0f', tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000))
local out = {}
for _, name in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now, 'LIMIT', 0, tonumber(ARGV[2]))) do
  if redis.call('EXISTS', ARGV[1] .. name) == 0 then
    out[#out + 1] = name
    out[#out + 1] = redis.call('HGET', KEYS[2], name) or ''
  end
end
return {out, redis.call('HGETALL', KEYS[3])}
)lua");

std::string Ttl(int64_t ttl_ms) { return std::to_string(std::max<int64_t>(1, ttl_ms)); }

class RedisQueues : public RoomQueues {
 public:
  explicit RedisQueues(std::shared_ptr<RedisClient> redis) : redis_(std::move(redis)) {}

  void Join(const std::string& room, const QueueTicket& ticket) override {
    redis_->Eval(kJoin, {kQueueRoom, kQueueTicket, QueueKey(room)},
                 {ticket.account_id, room, Encode(ticket), kPrefix + "queue:"});
  }
  std::optional<std::string> Leave(const std::string& account_id) override {
    RedisValue v = redis_->Eval(kLeave, {kQueueRoom, kQueueTicket}, {account_id, kPrefix + "queue:"});
    if (v.nil()) return std::nullopt;
    return v.str;
  }
  std::vector<QueueTicket> TakeGroup(const std::string& room, int seats) override {
    if (seats <= 0) return {};
    RedisValue v = redis_->Eval(kTakeGroup, {QueueKey(room), kQueueRoom, kQueueTicket}, {std::to_string(seats)});
    std::vector<QueueTicket> group;
    for (const RedisValue& item : v.items) {
      if (item.nil()) throw SharedStateError("Redis lost the ticket of a player taken from " + room);
      group.push_back(Decode(item.str));
    }
    return group;
  }
  void ReturnGroup(const std::string& room, const std::vector<QueueTicket>& tickets) override {
    if (tickets.empty()) return;
    std::vector<std::string> args = {room};
    for (const auto& t : tickets) {
      args.push_back(t.account_id);
      args.push_back(Encode(t));
    }
    redis_->Eval(kReturnGroup, {QueueKey(room), kQueueRoom, kQueueTicket}, args);
  }
  int Waiting(const std::string& room) override {
    return static_cast<int>(redis_->Command({"LLEN", QueueKey(room)}).integer);
  }

 private:
  std::shared_ptr<RedisClient> redis_;
};

class RedisLogs : public MatchLogs {
 public:
  explicit RedisLogs(std::shared_ptr<RedisClient> redis) : redis_(std::move(redis)) {}

  int64_t Append(const std::string& match_id, const std::string& event) override {
    return redis_->Eval(kAppend, {LogKey(match_id)}, {event}).integer;
  }
  int64_t AppendHeld(const std::string& match_id, const std::string& event, const std::string& lease,
                     const std::string& holder) override {
    return redis_->Eval(kAppendHeld, {LogKey(match_id), LeaseKey(lease)}, {event, holder}).integer;
  }
  int64_t AppendAt(const std::string& match_id, const std::string& event, int64_t count, const std::string& lease,
                   const std::string& holder) override {
    return redis_->Eval(kAppendAt, {LogKey(match_id), LeaseKey(lease)}, {event, holder, std::to_string(count)}).integer;
  }
  int64_t Rewrite(const std::string& match_id, const std::vector<std::string>& events, const std::string& lease,
                  const std::string& holder) override {
    std::vector<std::string> args = {holder};
    args.insert(args.end(), events.begin(), events.end());
    return redis_->Eval(kRewrite, {LogKey(match_id), LeaseKey(lease)}, args).integer;
  }
  int64_t Count(const std::string& match_id) override {
    return redis_->Command({"XLEN", LogKey(match_id)}).integer;
  }
  std::vector<std::string> Read(const std::string& match_id) override {
    // In pages, so that one long log never needs one huge reply.
    std::vector<std::string> events;
    std::string from = "-";
    for (;;) {
      RedisValue page = redis_->Command({"XRANGE", LogKey(match_id), from, "+", "COUNT", "512"});
      for (const RedisValue& entry : page.items) {
        // [id, [field, value, ...]]
        if (entry.items.size() != 2) throw SharedStateError("Redis gave a log entry that does not read");
        const auto& fields = entry.items[1].items;
        std::string event;
        for (size_t i = 0; i + 1 < fields.size(); i += 2) {
          if (fields[i].str == "e") event = fields[i + 1].str;
        }
        events.push_back(std::move(event));
        from = "(" + entry.items[0].str;
      }
      if (page.items.size() < 512) break;
    }
    return events;
  }
  void Close(const std::string& match_id, int64_t keep_ms) override {
    // A time of 0 or less takes the log at once.
    redis_->Command({"PEXPIRE", LogKey(match_id), std::to_string(std::max<int64_t>(0, keep_ms))});
  }

 private:
  std::shared_ptr<RedisClient> redis_;
};

class RedisLeases : public Leases {
 public:
  explicit RedisLeases(std::shared_ptr<RedisClient> redis) : redis_(std::move(redis)) {}

  bool Acquire(const std::string& name, const std::string& holder, int64_t ttl_ms) override {
    return redis_->Eval(kAcquire, {LeaseKey(name), kLeaseDeadlines, kLeaseHolders}, {holder, Ttl(ttl_ms), name})
               .integer == 1;
  }
  bool Renew(const std::string& name, const std::string& holder, int64_t ttl_ms) override {
    return redis_->Eval(kRenew, {LeaseKey(name), kLeaseDeadlines}, {holder, Ttl(ttl_ms), name}).integer == 1;
  }
  void Release(const std::string& name, const std::string& holder) override {
    redis_->Eval(kRelease, {LeaseKey(name), kLeaseDeadlines, kLeaseHolders}, {holder, name});
  }
  void Retire(const std::string& name, const std::string& holder) override {
    redis_->Eval(kRetire, {LeaseKey(name), kLeaseDeadlines, kLeaseHolders}, {holder, name});
  }
  std::vector<std::string> RenewAll(const std::vector<std::string>& names, const std::string& holder, int64_t ttl_ms,
                                    std::vector<std::string>* retaken) override {
    std::vector<std::string> args = {holder, Ttl(ttl_ms), kPrefix + "lease:"};
    args.insert(args.end(), names.begin(), names.end());
    RedisValue v = redis_->Eval(kRenewAll, {kLeaseDeadlines, kLeaseHolders, kLeaseRenewals}, args);
    if (v.items.size() != 2) throw SharedStateError("Redis gave a lease renewal that does not read");
    std::vector<std::string> lost;
    for (const RedisValue& item : v.items[0].items) lost.push_back(item.str);
    if (retaken) {
      for (const RedisValue& item : v.items[1].items) retaken->push_back(item.str);
    }
    return lost;
  }
  Survey Lapsed(int limit) override {
    Survey s;
    if (limit <= 0) return s;
    RedisValue v = redis_->Eval(kLapsed, {kLeaseDeadlines, kLeaseHolders, kLeaseRenewals},
                                {kPrefix + "lease:", std::to_string(limit)});
    if (v.items.size() != 2) throw SharedStateError("Redis gave a lease survey that does not read");
    const auto& lapsed = v.items[0].items;
    for (size_t i = 0; i + 1 < lapsed.size(); i += 2) s.lapsed.push_back({lapsed[i].str, lapsed[i + 1].str});
    const auto& renewals = v.items[1].items;
    for (size_t i = 0; i + 1 < renewals.size(); i += 2) {
      int64_t n = 0;
      try {
        n = std::stoll(renewals[i + 1].str);
      } catch (const std::exception&) {
        throw SharedStateError("Redis holds a renewal count that does not read");
      }
      s.renewals[renewals[i].str] = n;
    }
    return s;
  }
  std::optional<std::string> Holder(const std::string& name) override {
    RedisValue v = redis_->Command({"GET", LeaseKey(name)});
    if (v.nil()) return std::nullopt;
    return v.str;
  }
  std::vector<std::string> Expired(int limit) override {
    if (limit <= 0) return {};
    RedisValue v = redis_->Eval(kExpired, {kLeaseDeadlines}, {kPrefix + "lease:", std::to_string(limit)});
    std::vector<std::string> out;
    for (const RedisValue& item : v.items) out.push_back(item.str);
    return out;
  }

 private:
  std::shared_ptr<RedisClient> redis_;
};

}  // namespace

SharedState RedisSharedState(const std::string& url, const std::string& instance_name,
                             const RedisSharedStateOptions& options) {
  std::string error;
  RedisAddress address = ParseRedisUrl(url, error);
  if (!error.empty()) throw SharedStateError(error);
  RedisClientOptions client;
  client.timeout = options.timeout;
  client.silence = options.silence;
  client.max_connections = options.max_connections;
  client.password = options.password;
  client.client_name = RedisClientName("velmora-server:", instance_name);
  auto redis = std::make_shared<RedisClient>(address, client);
  return {std::make_unique<RedisQueues>(redis), std::make_unique<RedisLogs>(redis),
          std::make_unique<RedisLeases>(redis)};
}

}  // namespace velmora::server
