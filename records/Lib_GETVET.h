// The field vectors: where each field of a table lies and of what kind it is, loaded from the
// binary files VET_ (8-byte field descriptors) and ILI_ (first descriptor and field count of
// tables 1 to 999) of each set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/RecordLayerAccess.h"

namespace ctb {

class Lib_GETVET : public FieldVectors {
 public:
  static constexpr int kTables = 999;
  static constexpr int kDescSize = 8;

  // Fatal load failures are shown through `box` with the critical icon and end the program
  // through utiwin.ProgramExit.
  Lib_GETVET(Lib_UTIWIN2& utiwin, MessageBoxSink& box, const PathMap& paths);

  // Loads "VET_" + sSet + ".TAB" and "ILI_" + sSet + ".TAB" from sDrive + BasePath + "\"
  // (sDrive empty: the bare file names). A later set is appended, its indexes shifted. Returns
  // false after a fatal failure (the program end has been requested); nothing is changed then.
  bool LoadVectors(const std::string& sSet, const std::string& sDrive, const std::string& BasePath);
  bool Loaded() const { return loaded_; }

  // Makes descriptor iCampo of table iTab (the caller passes the current table g_iTab) the
  // current descriptor and answers it. A table outside 1..999 or a descriptor outside the
  // loaded block gives an all-zero descriptor and false.
  bool GetFieldDesc(int16_t iTab, int16_t iCampo) override;
  const FieldDesc& Current() const override { return current_; }
  // Descriptor iCampo of table iTab without changing the current one; false as above.
  bool Descriptor(int16_t iTab, int16_t iCampo, FieldDesc& desc) const;

  // Number of fields of iTab from the index (0 outside 1..999 or when nothing is loaded).
  int32_t VetNumFields(int16_t iTab) const override;
  // First descriptor of iTab in the block (0 outside 1..999).
  int32_t VetFirst(int16_t iTab) const;
  // Number of descriptors loaded.
  int32_t DescriptorCount() const { return static_cast<int32_t>(block_.size() / kDescSize); }

 private:
  struct IndexEntry {
    int32_t First = 0;
    int32_t Count = 0;
  };
  bool Fatal(const std::string& text);
  bool ReadWholeFile(const std::string& winPath, std::string& content);

  Lib_UTIWIN2& utiwin_;
  MessageBoxSink& box_;
  const PathMap& paths_;
  bool loaded_ = false;
  std::string block_;               // descriptors of all loaded sets
  std::vector<IndexEntry> index_;   // [0] unused, [1..999]
  FieldDesc current_;
};

}  // namespace ctb
