// The suite data of an installation beyond the program's own files: "ServerConfig.ini", the
// table database, the user catalogue with its INI files, and the sample export files.
#pragma once
#include "kit/SampleExports.h"
#include "kit/ServerConfig.h"
#include "kit/TableDatabase.h"
#include "kit/UserCatalogueKit.h"
