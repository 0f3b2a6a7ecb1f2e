#include "driver/DriverRun.h"
#include "report/TransferReport.h"

namespace ctb {

void RunCounts::Outcome(int outcome) {
  switch (outcome) {
    case kReportTransferred:
    case kReportTaxationDiffers:  // transferred; the taxation fields were left as they were
      ++Transferred;
      break;
    case kReportArchiveError:
      ++Failed;
      break;
    case kReportUserActive:
    case kReportClosed:
    case kReportNoDeclaration:
    case kReportOrdinary:
    case kReportSimplified:
    case kReportSimplifiedSc:
    case kReportTaxpayerKind:
      ++Refused;
      break;
    default:  // the header, the file-level lines, a negative amount noted for a field
      break;
  }
}

}  // namespace ctb
