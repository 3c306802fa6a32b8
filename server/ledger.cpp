/*
 * Changes and reads wallets through the store and shapes the results as answers. A debit runs as a
 * body inside the store: it yields the JSON text of the answer, or nothing to refuse, and
 * KeyedAnswer turns the outcome into what the client gets. History is a plain read without a key.
 */
#include "server/ledger.h"

namespace velmora::server {

nlohmann::json EntryJson(const LedgerEntry& e) {
  return {{"key", e.key}, {"delta", e.delta}, {"reason", e.reason}, {"balance", e.balance}, {"at", e.at}};
}

Answer KeyedAnswer(const KeyedResult& result, const Answer& refusal) {
  switch (result.outcome) {
    case KeyedResult::Outcome::kApplied:
    case KeyedResult::Outcome::kReplayed: {
      // Parsing without exceptions gives a discarded value for broken text, which is no object and
      // so ends as an internal error.
      nlohmann::json fields = nlohmann::json::parse(result.answer, nullptr, false);
      if (!fields.is_object()) return Answer::Error(code::kInternal);
      return Answer::Ok(std::move(fields));
    }
    case KeyedResult::Outcome::kOtherKind:
      return Answer::Error(code::kBadRequest, "That key was already used for another request.");
    case KeyedResult::Outcome::kRefused:
      break;
  }
  return refusal.ok() ? Answer::Error(code::kInternal) : refusal;
}

Answer Ledger::Debit(const WalletDebit& r, const SignedIn& who) {
  int64_t now = config_.Now();
  Answer refusal;
  KeyedResult result = store_.RunKeyed(who.account_id, r.key, "wallet_debit", now, [&](KeyedTx& tx) {
    std::optional<int64_t> balance = tx.Move(-r.amount, r.reason);
    if (!balance) {
      refusal = Answer::Error(code::kInsufficientCoins);
      return std::optional<std::string>();
    }
    // With 100 coins and an amount of 30, coins and the entry's balance are 70 and delta is -30.
    nlohmann::json fields = {{"coins", *balance}, {"entry", EntryJson({r.key, -r.amount, r.reason, *balance, now})}};
    return std::optional<std::string>(fields.dump());
  });
  return KeyedAnswer(result, refusal);
}

Answer Ledger::History(const WalletHistory& r, const SignedIn& who) {
  nlohmann::json entries = nlohmann::json::array();
  for (const LedgerEntry& e : store_.History(who.account_id, r.limit)) entries.push_back(EntryJson(e));
  return Answer::Ok({{"entries", std::move(entries)}});
}

}  // namespace velmora::server
