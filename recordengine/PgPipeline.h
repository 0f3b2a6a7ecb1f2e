// The statements of one PostgreSQL connection sent in batches (libpq pipeline mode), so that
// the bookkeeping of a unit of work (begin, savepoints, lock calls) costs no round trip of its
// own. A held statement travels with the next statement whose answer is awaited, in one batch
// that stops at its first failure; a posted one is sent at once and its answer read before the
// next batch. Every statement is prepared once per connection under a name of its own, in the
// batch of its first use. Results come in binary format. Nothing here throws.
#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ctb {

// A statement parameter: text format unless binary (bytea); null when absent.
struct PgParam {
  std::string value;
  bool binary = false;
  bool null = false;
  static PgParam Text(std::string v) { return {std::move(v), false, false}; }
  static PgParam Bytes(std::string v) { return {std::move(v), true, false}; }
  static PgParam Null() { return {{}, false, true}; }
  static PgParam Int(int64_t v) { return {std::to_string(v), false, false}; }
};

class PgPipeline {
 public:
  // A new connection (or none): the names and the held statements of the old one are forgotten.
  void Reset(PGconn* conn);
  // Kept until the next Exec, Post or Drain, which answers for its failure.
  void Hold(const std::string& sql, std::vector<PgParam> params = {});
  // Sent now with what is held; the answer is not awaited. A failure is kept for the message of
  // the next batch that fails.
  void Post(const std::string& sql, std::vector<PgParam> params = {});
  // Sends what is held and this statement as one batch and awaits the answers. Answers this
  // statement's result (the caller clears it) when it succeeded; otherwise the first failed
  // result of the batch (or nullptr) with `error`.
  PGresult* Exec(const std::string& sql, std::vector<PgParam> params, std::string& error);
  // Sends what is held, reads every answer still due and leaves pipeline mode, so that plain
  // commands may run. False with `error` when a held statement failed.
  bool Drain(std::string& error);
  bool Holding() const { return !held_.empty(); }

 private:
  struct Statement {
    std::string sql;
    std::vector<PgParam> params;
  };
  // One message sent: a statement's preparation or its execution.
  struct Step {
    bool prepare;
    std::string sql;
  };
  // Sends the held statements (and `last`) with a sync; false when libpq refused to send.
  bool Send(const Statement* last, std::vector<Step>& steps, std::string& error);
  bool SendOne(const Statement& s, std::vector<Step>& steps);
  // Reads the answers of one sent batch; the first failed result (or the last result when all
  // succeeded, when `keepLast`); `failed` tells which.
  PGresult* Read(const std::vector<Step>& steps, bool keepLast, bool& failed, std::string& error);
  // Reads the answers of posted batches.
  void ReadPosted();
  bool Enter();

  PGconn* conn_ = nullptr;
  std::vector<Statement> held_;
  std::vector<std::vector<Step>> posted_;       // batches sent whose answers are unread
  std::map<std::string, std::string> names_;    // statement text -> prepared name
  int nextName_ = 0;
  std::string postedError_;
};

// Round trips (batches awaited) and statements sent to PostgreSQL servers by this process.
struct PgTraffic {
  int64_t roundTrips = 0;
  int64_t statements = 0;
};
PgTraffic PgTrafficSoFar();
void CountPgTraffic(int64_t roundTrips, int64_t statements);

}  // namespace ctb
