// The record modules of a run: descriptors, field vectors, record areas, keys, the database
// component's run state, record operations, keys reader, row writers, buffers and form state,
// created once in the order they depend on each other and wired together. What differs from
// one user to another (where the archives lie, the operation locks, the component factory,
// where the taxpayer kind comes from) is passed in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "recordengine/SqlRunState.h"
#include "recordengine/clsSQLHelper.h"
#include "records/ClsFrm.h"
#include "records/GETASEC_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETBUF.h"
#include "records/Lib_GETKEY.h"
#include "records/Lib_GETVET.h"
#include "records/Lib_UTITAB.h"

namespace ctb {

// The descriptor sets of the program, in the order they are loaded.
inline const std::vector<std::string> kRecordSets = {"IMP", "TCO"};

// Loads the field vectors of every set, then their descriptors, from the program folder
// programDrive + basePath; false at the first that fails (the loader has shown why).
bool LoadRecordSets(Lib_GETVET& getvet, Lib_CONFIND& confind, const std::string& programDrive,
                    const std::string& basePath, const std::vector<std::string>& sets = kRecordSets);

class RecordModules {
 public:
  // `env` and `locks` are kept by reference and only asked once records are read or written,
  // so they may be objects that their owner creates after the engine.
  RecordModules(Lib_UTIWIN2& messages, MessageBoxSink& box, const PathMap& paths, const RecordEnv& env,
                RecordLocks& locks, SqlRunState::Factory componentFactory,
                std::function<int16_t()> taxpayerKind);
  RecordModules(const RecordModules&) = delete;
  RecordModules& operator=(const RecordModules&) = delete;

  // LoadRecordSets on this engine's vectors and descriptors.
  bool LoadSets(const std::string& programDrive, const std::string& basePath,
                const std::vector<std::string>& sets = kRecordSets);
  // Creates the file of every area table up to 800 (the export tables live in the export
  // files) that `wanted` accepts.
  void CreateTables(const std::function<bool(int16_t table)>& wanted = nullptr);
  // Closes every open file and disposes of the database component.
  void CloseArchives();

  Lib_GETVET Getvet;
  Lib_CONFIND Confind;
  Lib_AREA Area;
  Lib_FORMKEY Keys;
  SqlRunState Sql;
  Lib_NEWIND Newind;
  ClsFrm Frm;
  Lib_GESBUF Gesbuf;
  GETASEC_ Getasec;
  Lib_GETKEY GetKey;
  Lib_UTITAB Utitab;
  Lib_GETBUF Getbuf;
  // What the SQL statement builder uses of this engine (NewSQLHelper, CountTableRows).
  SqlHelperContext SqlHelpers;
};

}  // namespace ctb
