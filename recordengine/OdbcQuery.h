// One ODBC round trip: connect with a connection string, run one parameterised statement,
// fetch every row into a Recordset, disconnect. Errors come back as a step and a text.
#pragma once
#include <string>
#include <vector>

#include "recordengine/Recordset.h"

namespace ctb {

struct OdbcError {
  bool connecting = false;  // failed while connecting (else while querying)
  long number = 0;          // native error number of the driver
  std::string description;  // Windows-1252
};

// Runs sql with the ? parameters bound as texts (Windows-1252, sent as UTF-8). Returns false
// and fills error on failure.
bool OdbcRun(const std::string& connectionString, const std::string& sql,
             const std::vector<std::string>& params, Recordset& out, OdbcError& error);

}  // namespace ctb
