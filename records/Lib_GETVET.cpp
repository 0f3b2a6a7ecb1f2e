/*
 * Loads the field descriptors of each record set into one byte block plus a per-table index, then
 * unpacks single descriptors from that block on demand. LoadVectors reads a VET file of 8-byte
 * descriptors and an ILI file holding one 8-byte (first, count) entry per table. It checks both
 * files fully before changing anything, and appends each later set after the earlier ones with its
 * first indexes shifted. GetFieldDesc and Descriptor turn a table and a 1-based field number into
 * a block offset and unpack those bytes. Every load failure goes through Fatal, which requests
 * program exit.
 */
#include "records/Lib_GETVET.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ctb {
namespace {

// Little-endian, least significant byte first: bytes 01 00 00 00 give 1. The value is built
// unsigned, and the sign appears only in the final cast.
int32_t Int32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return static_cast<int32_t>(v);
}

// Two little-endian bytes as a signed value; bytes FF FF give -1.
int16_t Int16At(const std::string& s, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                                    (static_cast<unsigned char>(s[at + 1]) << 8)));
}

constexpr size_t kIndexEntrySize = 8;

}  // namespace

Lib_GETVET::Lib_GETVET(Lib_UTIWIN2& utiwin, MessageBoxSink& box, const PathMap& paths)
    : utiwin_(utiwin), box_(box), paths_(paths), index_(kTables + 1) {}

bool Lib_GETVET::Fatal(const std::string& text) {
  // The box is skipped when messages are suppressed, but exit is requested either way; answering
  // false lets callers return it directly.
  if (!utiwin_.Suppressed) box_.Show(utiwin_.Title, text, kIconCritical);
  utiwin_.ProgramExit();
  return false;
}

// The whole file; false when it is missing, unreadable or empty.
bool Lib_GETVET::ReadWholeFile(const std::string& winPath, std::string& content) {
  const std::string host = paths_.Host(winPath);
  std::error_code ec;
  // A path that maps to nothing on the host, or is not a regular file, counts as missing; ec keeps
  // the filesystem check from throwing.
  if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return false;
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file is refused just like a missing one.
  return !in.bad() && !content.empty();
}

bool Lib_GETVET::LoadVectors(const std::string& sSet, const std::string& sDrive, const std::string& BasePath) {
  // With an empty drive, the bare names are passed to paths_.Host.
  const std::string folder = sDrive.empty() ? std::string() : sDrive + BasePath + "\\";
  const std::string vetPath = folder + "VET_" + sSet + ".TAB";
  const std::string iliPath = folder + "ILI_" + sSet + ".TAB";

  std::string vet;
  if (!ReadWholeFile(vetPath, vet)) return Fatal("File " + vetPath + " non trovato");
  if (vet.size() % kDescSize != 0)
    return Fatal("File " + vetPath + " non valido: la lunghezza " + std::to_string(vet.size()) +
                 " non \xE8 un multiplo di 8.");
  std::string ili;
  if (!ReadWholeFile(iliPath, ili)) return Fatal("File " + iliPath + " non trovato");
  // The index must hold exactly 999 entries of 8 bytes each, which is 7992 bytes.
  if (ili.size() != kTables * kIndexEntrySize)
    return Fatal("File " + iliPath + " non valido: la lunghezza " + std::to_string(ili.size()) + " non \xE8 " +
                 std::to_string(kTables * kIndexEntrySize) + ".");

  // Every entry must lie inside this set's own descriptors before anything is kept.
  const int64_t ownCount = static_cast<int64_t>(vet.size() / kDescSize);
  std::vector<IndexEntry> incoming(kTables + 1);
  for (int i = 1; i <= kTables; ++i) {
    const size_t at = (i - 1) * kIndexEntrySize;
    IndexEntry e{Int32At(ili, at), Int32At(ili, at + 4)};
    // Each entry must fit this file's own descriptors: First 10 with Count 5 needs at least 15.
    // The sum is done in 64 bits so it cannot overflow.
    if (e.First < 0 || e.Count < 0 || static_cast<int64_t>(e.First) + e.Count > ownCount)
      return Fatal("File " + iliPath + " non valido: Tabella n. " + std::to_string(i) + " fuori dal file " + vetPath +
                   ".");
    incoming[i] = e;
  }

  // The shift is the number of descriptors already loaded, which is where this set's block will
  // start.
  const int64_t shift = loaded_ ? static_cast<int64_t>(block_.size() / kDescSize) : 0;
  if (shift + ownCount > INT32_MAX) return Fatal("File " + vetPath + " non valido: troppi campi.");
  // All conflicts are checked in a first pass and entries are written only in a second, so a
  // failing set leaves index_ and block_ untouched.
  if (loaded_) {
    // A table is defined by a set when its entry is not 0, 0 (a table may begin at descriptor 0
    // of its own file, so the first index alone does not tell).
    for (int i = 1; i <= kTables; ++i) {
      const IndexEntry& e = incoming[i];
      if (e.First == 0 && e.Count == 0) continue;
      // A table may be defined by one set only; a second definition is fatal.
      if (index_[i].First != 0 || index_[i].Count != 0)
        return Fatal("Errore caricamento del file " + iliPath + " Tabella n. " + std::to_string(i));
    }
    for (int i = 1; i <= kTables; ++i) {
      const IndexEntry& e = incoming[i];
      if (e.First == 0 && e.Count == 0) continue;
      // For example, First 3 in a set loaded after 100 descriptors becomes 103; Count is kept.
      index_[i] = IndexEntry{static_cast<int32_t>(e.First + shift), e.Count};
    }
    block_ += vet;
  } else {
    index_ = std::move(incoming);
    block_ = std::move(vet);
  }
  loaded_ = true;
  return true;
}

bool Lib_GETVET::GetFieldDesc(int16_t iTab, int16_t iCampo) {
  // The current descriptor is overwritten even when the lookup fails.
  return Descriptor(iTab, iCampo, current_);
}

bool Lib_GETVET::Descriptor(int16_t iTab, int16_t iCampo, FieldDesc& desc) const {
  desc = FieldDesc();
  if (iTab < 1 || iTab > kTables) return false;
  // Field numbers are 1-based: a table with First 10 and iCampo 1 gives descriptor 10, at byte 80.
  const int64_t index = static_cast<int64_t>(index_[iTab].First) + iCampo - 1;
  if (index < 0 || (index + 1) * kDescSize > static_cast<int64_t>(block_.size())) return false;
  const size_t at = static_cast<size_t>(index) * kDescSize;
  // Each 8-byte descriptor holds mask, a 2-byte field number, type, length, decimals and a 2-byte
  // Prg.
  desc.Mask = static_cast<uint8_t>(block_[at]);
  desc.Campo = Int16At(block_, at + 1);
  desc.Tipo = static_cast<uint8_t>(block_[at + 3]);
  desc.Len = static_cast<uint8_t>(block_[at + 4]);
  desc.Dec = static_cast<uint8_t>(block_[at + 5]);
  desc.Prg = Int16At(block_, at + 6);
  return true;
}

int32_t Lib_GETVET::VetNumFields(int16_t iTab) const {
  // Before any load, index_ holds zeros, so 0 comes back.
  return iTab >= 1 && iTab <= kTables ? index_[iTab].Count : 0;
}

int32_t Lib_GETVET::VetFirst(int16_t iTab) const {
  return iTab >= 1 && iTab <= kTables ? index_[iTab].First : 0;
}

}  // namespace ctb
