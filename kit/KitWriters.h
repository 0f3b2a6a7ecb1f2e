// The writers of the kit, one per kind of output. Each returns "" or the reason of a failure.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/KitLayout.h"

namespace ctb::kit {

// Writes `bytes` to `path` exactly (binary), creating the parent folders.
std::string WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// FIL_, IND_, TAB_ and CMB_ + set + ".XML" of the tables of one set.
std::string WriteDescriptorSet(const std::filesystem::path& dir, const std::string& set,
                               const std::vector<TableDef>& tables);

// VET_ and ILI_ + set + ".TAB".
std::string WriteVectors(const std::filesystem::path& dir, const std::string& set,
                         const std::vector<TableDef>& tables);

// The image of the two vector files (exposed for tests of the format).
std::string VetImage(const std::string& set, const std::vector<TableDef>& tables);
std::string IliImage(const std::string& set, const std::vector<TableDef>& tables);

// MESSAGGI.XML.
std::string WriteMessages(const std::filesystem::path& dir);

struct CatalogueMessage {
  int id;
  int style;            // message-box style, -2 = the caller's
  const char* text;     // UTF-8; %1..%5 are filled by the callers
};
const std::vector<CatalogueMessage>& MessageCatalogue();

// TABTRAK.XML: the field descriptions of the export tables.
std::string WriteTabTrak(const std::filesystem::path& dir, const std::vector<TableDef>& tables);

// machine.ini, the drive and year folders, LASTVER.INI.
std::string WriteMachineProfile(const std::filesystem::path& root, const KitOptions& options);
std::string MakeFolders(const InstallPaths& paths);
std::string WriteLastVer(const std::filesystem::path& dir, const KitOptions& options);

}  // namespace ctb::kit
