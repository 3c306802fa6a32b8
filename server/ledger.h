#pragma once
// The wallet: every change of a balance is one ledger entry under a key the client chose,
// applied once, in one transaction with the balance, never below zero.
#include "server/accounts.h"

namespace velmora::server {

nlohmann::json EntryJson(const LedgerEntry& entry);

class Ledger {
 public:
  Ledger(Store& store, const ServiceConfig& config) : store_(store), config_(config) {}

  Answer Debit(const WalletDebit& r, const SignedIn& who);
  Answer History(const WalletHistory& r, const SignedIn& who);

 private:
  Store& store_;
  const ServiceConfig& config_;
};

// Turns the outcome of a keyed change into its answer: a replay is the first answer, a key
// of another request is refused. `refusal` holds what the body refused with.
Answer KeyedAnswer(const KeyedResult& result, const Answer& refusal);

}  // namespace velmora::server
