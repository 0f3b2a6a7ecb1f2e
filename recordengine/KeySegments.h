// The segment rows of a file's keys, in segment order, as the record operations and the key
// routines walk them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "recordengine/Lib_CONFIND.h"

namespace ctb {

// "001" for file 1.
std::string FileIdText(int16_t iFile);
// "00101" for file 1, key 1.
std::string KeyIdText(int16_t iFile, int16_t iKey);

// Segment rows of key iKey of file iFile (identifier Format(file,"000") & Format(key,"00")),
// in identifier order; empty when the key has none. Kept by the descriptors until they are
// loaded again.
const std::vector<DesSegRec>& KeySegments(Lib_CONFIND& confind, int16_t iFile, int16_t iKey);
// Segment rows of every key of file iFile.
const std::vector<DesSegRec>& FileSegments(Lib_CONFIND& confind, int16_t iFile);
// Number of segments of key iKey of file iFile from its key row (0 when there is none).
int16_t KeySegmentCount(Lib_CONFIND& confind, int16_t iFile, int16_t iKey);

}  // namespace ctb
