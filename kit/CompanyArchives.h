// The empty archives of the installation's company: one record-manager file per table of the
// tax-calculation set, created through the program's own record engine from the descriptors
// the kit wrote, so that a transfer finds the year's archives in place.
#pragma once
#include <filesystem>
#include <string>

#include "kit/Kit.h"

namespace ctb::kit {

// Creates every missing archive file of options.company (existing files and their records are
// left as they are). Returns "" on success, else what went wrong.
std::string WriteCompanyArchives(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
