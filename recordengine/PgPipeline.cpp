/*
 * Drives one libpq connection in pipeline mode. Hold queues statements, and Send writes that queue
 * plus an optional final statement as one batch ending in a sync, preparing each new text first
 * under a generated name. Read takes one result per Step that SendOne recorded. It keeps the first
 * real failure or, when asked, the last execution's result, and it forgets names whose preparation
 * failed. Posted batches are read at the next Exec or Drain, ahead of that call's own answers, and
 * both calls leave pipeline mode when done.
 */
#include "recordengine/PgPipeline.h"

#include <atomic>

#include "platform/PgStatement.h"

namespace ctb {
namespace {

// Process-wide and atomic: every pipeline, on any thread, adds to the same tallies.
std::atomic<int64_t> gRoundTrips{0};
std::atomic<int64_t> gStatements{0};

bool Succeeded(PGresult* res) {
  const ExecStatusType st = PQresultStatus(res);
  return res && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
}

std::string ErrorOf(PGconn* conn, PGresult* res) {
  std::string error = res ? PgMessage(PQresultErrorMessage(res)) : std::string();
  if (error.empty()) error = PgMessage(PQerrorMessage(conn));
  if (error.empty()) error = "the server gave no answer";
  return error;
}

}  // namespace

PgTraffic PgTrafficSoFar() { return {gRoundTrips.load(), gStatements.load()}; }

void CountPgTraffic(int64_t roundTrips, int64_t statements) {
  gRoundTrips += roundTrips;
  gStatements += statements;
}

// Answers still unread on the old connection are dropped. nextName_ keeps counting, so names are
// not reused.
void PgPipeline::Reset(PGconn* conn) {
  conn_ = conn;
  held_.clear();
  posted_.clear();
  names_.clear();
  postedError_.clear();
}

void PgPipeline::Hold(const std::string& sql, std::vector<PgParam> params) {
  held_.push_back({sql, std::move(params)});
}

bool PgPipeline::Enter() {
  // Already being in pipeline mode counts as entered; otherwise libpq must accept the switch.
  return PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) == 1;
}

bool PgPipeline::SendOne(const Statement& s, std::vector<Step>& steps) {
  // A known text reuses its prepared name. A new one is prepared in this batch with server-chosen
  // parameter types and records two Steps: prepare, then execute.
  auto it = names_.find(s.sql);
  if (it == names_.end()) {
    const std::string name = "ctbp" + std::to_string(++nextName_);
    if (PQsendPrepare(conn_, name.c_str(), s.sql.c_str(), 0, nullptr) != 1) return false;
    steps.push_back({true, s.sql});
    it = names_.emplace(s.sql, name).first;
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const auto& p : s.params) {
    // A null parameter is passed as a null pointer; libpq reads lengths only for binary ones.
    values.push_back(p.null ? nullptr : p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  // The final 1 asks for every result column in binary format.
  if (PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(),
                          lengths.data(), formats.data(), 1) != 1)
    return false;
  steps.push_back({false, s.sql});
  return true;
}

bool PgPipeline::Send(const Statement* last, std::vector<Step>& steps, std::string& error) {
  // Moved out and cleared, so a batch that fails to send drops its held statements instead of
  // resending them.
  std::vector<Statement> batch = std::move(held_);
  held_.clear();
  if (last) batch.push_back(*last);
  bool sent = Enter();
  for (std::size_t i = 0; sent && i < batch.size(); ++i) sent = SendOne(batch[i], steps);
  // The sync closes the batch: after an error the server skips the rest until the sync.
  sent = sent && PQpipelineSync(conn_) == 1;
  CountPgTraffic(0, static_cast<int64_t>(batch.size()));
  if (!sent) error = ErrorOf(conn_, nullptr);
  return sent;
}

PGresult* PgPipeline::Read(const std::vector<Step>& steps, bool keepLast, bool& failed, std::string& error) {
  PGresult* answer = nullptr;
  failed = false;
  for (const Step& step : steps) {
    PGresult* res = PQgetResult(conn_);
    if (!res) {  // the connection broke: no more answers come
      failed = true;
      if (!answer) error = ErrorOf(conn_, nullptr);
      return answer;
    }
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // the end of this statement's answers
    const bool ok = Succeeded(res);
    // Statements after a failure answer PGRES_PIPELINE_ABORTED. Only the first real failure is
    // kept, replacing any result kept before it.
    if (!ok && PQresultStatus(res) != PGRES_PIPELINE_ABORTED && !failed) {
      failed = true;
      error = ErrorOf(conn_, res);
      if (answer) PQclear(answer);
      answer = res;
      if (step.prepare) names_.erase(step.sql);
      continue;
    }
    // A prepare that failed or was aborted is forgotten, so its next use prepares it again.
    if (!ok && step.prepare) names_.erase(step.sql);  // never made: named again at the next use
    // For a batch of prepare A, execute A, execute B with keepLast, B's result is answered;
    // prepare results are never kept.
    if (!failed && keepLast && !step.prepare) {
      if (answer) PQclear(answer);
      answer = res;
    } else {
      PQclear(res);
    }
  }
  // The sync's answer closes the batch.
  if (PGresult* sync = PQgetResult(conn_)) PQclear(sync);
  return answer;
}

void PgPipeline::ReadPosted() {
  for (const auto& steps : posted_) {
    bool failed = false;
    std::string error;
    PGresult* res = Read(steps, false, failed, error);
    if (res) PQclear(res);
    // Only the first posted failure is kept until the next Exec or Drain reports or drops it.
    if (failed && postedError_.empty()) postedError_ = error;
  }
  posted_.clear();
}

void PgPipeline::Post(const std::string& sql, std::vector<PgParam> params) {
  if (!conn_) return;
  const Statement s{sql, std::move(params)};
  std::vector<Step> steps;
  std::string error;
  if (Send(&s, steps, error))
    posted_.push_back(std::move(steps));
  else if (postedError_.empty())
    postedError_ = error;
}

PGresult* PgPipeline::Exec(const std::string& sql, std::vector<PgParam> params, std::string& error) {
  if (!conn_) {
    error = "not connected";
    return nullptr;
  }
  const Statement s{sql, std::move(params)};
  // Sent before the answers of posted statements are read: those need no wait of their own.
  std::vector<Step> steps;
  const bool sent = Send(&s, steps, error);
  ReadPosted();
  PGresult* res = nullptr;
  // Starts as failed, so a refused send reports Send's error with no result.
  bool failed = true;
  if (sent) res = Read(steps, true, failed, error);
  CountPgTraffic(1, 0);
  // When this batch failed too, an earlier posted failure's message wins; in every case it is
  // dropped afterwards.
  if (failed && !postedError_.empty()) error = postedError_;
  postedError_.clear();
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
  return res;
}

bool PgPipeline::Drain(std::string& error) {
  if (!conn_) return true;
  bool failed = false;
  if (!held_.empty()) {
    std::vector<Step> steps;
    const bool sent = Send(nullptr, steps, error);
    ReadPosted();
    // Failed until the batch is read, so a refused send answers false.
    failed = true;
    if (sent) {
      PGresult* res = Read(steps, false, failed, error);
      if (res) PQclear(res);
    }
    // One round trip is counted only when a held batch was awaited.
    CountPgTraffic(1, 0);
  }
  ReadPosted();
  postedError_.clear();
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
  return !failed;
}

}  // namespace ctb
