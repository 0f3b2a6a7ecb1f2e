// A second process for the record-manager store tests. It opens the test catalogue's files in
// the folder given as its first argument (or, given a connection text as second argument, in
// the tables of that PostgreSQL schema) and obeys one command per line on standard input,
// answering each with the status on one line:
//   open MODE | close | get OP KEYNUM KEY | insert ID GROUP NAME | update PAYLOAD | delete |
//   unlock | create (replaces the file) | insertloop FIRST (inserts ids FIRST, FIRST+1, ... printing each committed
//   id).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include <memory>

#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"
#include "tests/recordengine/BtrTestSupport.h"

using namespace ctb;
using namespace ctb::testing;

namespace {

std::string Id(long n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04ld", n % 10000);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: backend_peer FOLDER [POSTGRESQL-CONNECTION]\n";
    return 2;
  }
  PathMap paths;
  paths.SetDrive('C', argv[1]);
  std::unique_ptr<StoreComponent> component;
  if (argc > 2) component = std::make_unique<PgComponent>(paths, argv[2]);
  else component = std::make_unique<DbComponent>(paths);
  StoreComponent& db = *component;
  db.Sys_NumArc("00001");
  db.SetFileCatalog(TestCatalog());
  BtrClient c(db);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    int status = -1;
    if (cmd == "open") {
      int mode = 0;
      in >> mode;
      status = c.Open(kFixtureFile, static_cast<int16_t>(mode));
    } else if (cmd == "close") {
      status = c.Close();
    } else if (cmd == "get") {
      int op = 0, keyNum = 0;
      std::string key;
      in >> op >> keyNum >> key;
      status = c.Get(static_cast<int16_t>(op), static_cast<int16_t>(keyNum), key);
    } else if (cmd == "insert") {
      std::string id, group, name;
      in >> id >> group >> name;
      status = c.Insert(Rec(id, group, name));
    } else if (cmd == "update") {
      std::string payload;
      in >> payload;
      std::string record = c.data.size() == kRecLen ? c.data : Rec("", "", "");
      record.replace(11, payload.size(), payload);
      status = c.Update(record);
    } else if (cmd == "delete") {
      status = c.Delete();
    } else if (cmd == "unlock") {
      status = c.Call(27, -2, "");
    } else if (cmd == "create") {
      std::string blk(kPosBlkLength, ' ');
      status = db.MyBtrCall_CreateExt(kFixtureFile, false, blk);
    } else if (cmd == "insertloop") {
      long n = 0;
      in >> n;
      // Runs until killed: every id printed is committed.
      for (;; ++n) {
        if (c.Insert(Rec(Id(n), "G" + std::to_string(n % 7), "abc", std::string(20, 'x'))) == 0) {
          std::cout << n << std::endl;
        }
      }
    }
    std::cout << status << std::endl;
  }
  return 0;
}
