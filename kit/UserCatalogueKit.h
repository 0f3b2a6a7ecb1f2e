// The user management of an installation: the user catalogue (<root>\Utenti\utenti.db) with the
// suite's programs and a few users, its lock folder, and "DrvUte.ini" / "drvArc.ini" in the
// product line's root folder, which tell an attached start where the catalogue lies.
#pragma once
#include <filesystem>
#include <string>

#include "kit/Kit.h"

namespace ctb::kit {

// The users written into a new catalogue: number 1 "ADMIN" may use every program and the
// company archive; number 2 "OPERATORE" may use every program except this year's transfer
// program ("VAR2024"). Neither has a password: they are reached by number (attached starts).
inline constexpr int16_t kAdminUser = 1;
inline constexpr int16_t kOperatorUser = 2;

// The text of "DrvUte.ini" and of "drvArc.ini" (CR LF line ends).
std::string DrvUteText(const KitOptions& options);
std::string DrvArcText(const KitOptions& options);

// Host path of the installation's user catalogue; "" when the options give none.
std::string UserCataloguePath(const std::filesystem::path& root, const KitOptions& options);

// Writes the catalogue (replacing an earlier one), the lock folder and the two INI files.
// "" or the reason of a failure.
std::string WriteUserCatalogue(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
