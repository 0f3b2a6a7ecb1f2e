// Every section map, one object per transfer procedure (data in sections/maps/).
#pragma once
#include "sections/SectionMap.h"

namespace ctb {

extern const SectionMap kMapTrasfC;  // QUADROC_ 802
extern const SectionMap kMapTrasfD;  // QUADROD_ 803
extern const SectionMap kMapTrasfF;  // QUADROF_ 805
extern const SectionMap kMapTrasfI;  // QUADROI_ 808
extern const SectionMap kMapTrasfK;  // QUADROK_ 809
extern const SectionMap kMapTrasfL;  // QUADROL_ 810
extern const SectionMap kMapTrasfAmmCorr;  // QUADROL_ 824
extern const SectionMap kMapTrasfM;  // QUADROM_ 811
extern const SectionMap kMapTrasfO;  // QUADROO_ 813
extern const SectionMap kMapTrasfP;  // QUADROP_ 814
extern const SectionMap kMapTrasfQ;  // QUADROQ_ 815
extern const SectionMap kMapTrasfS;  // QUADROS_ 826
extern const SectionMap kMapTrasfV;  // QUADROV_ 817
extern const SectionMap kMapTrasfN;  // QUADRON_ 812
extern const SectionMap kMapTrasfJ;  // QUADROJ_ 818
extern const SectionMap kMapTrasfTC1;  // QUADROT_ 837
extern const SectionMap kMapTrasfTC2;  // QUADROT_ 837
extern const SectionMap kMapTrasfTC3;  // QUADROT_ 837
extern const SectionMap kMapTrasfTC4;  // QUADROT_ 837
extern const SectionMap kMapTrasfAutotr95;  // QUADROT_ 828
extern const SectionMap kMapTrasfErogLiberali;  // QUADROT_ 829
extern const SectionMap kMapTrasfIrapSC35;  // QUAIRAP_ 832
extern const SectionMap kMapRegIrapSC35;  // QUAIRAP_ 832
extern const SectionMap kMapTrasfIrapSC40;  // QUAIRAP_ 832
extern const SectionMap kMapRegIrapSC40;  // QUAIRAP_ 832
extern const SectionMap kMapTrasfIrapSP35;  // QUAIRAP_ 833
extern const SectionMap kMapRegIrapSP35;  // QUAIRAP_ 833
extern const SectionMap kMapTrasfIrapSP40;  // QUAIRAP_ 833
extern const SectionMap kMapRegIrapSP40;  // QUAIRAP_ 833
extern const SectionMap kMapTrasfIrapIS;  // QUAIRAP_ 841
extern const SectionMap kMapTrasfAceSC;  // QUA_ACE_ 816
extern const SectionMap kMapTrasfAceSP;  // QUA_ACE_ 816
extern const SectionMap kMapTrasfConfSC;  // QUA_ACE_ 831
extern const SectionMap kMapTrasfConfSP;  // QUA_ACE_ 831
extern const SectionMap kMapTrasfVerOper;  // QUAALTS_ 804
extern const SectionMap kMapTrasfVerOperSP;  // QUAALTS_ 804
extern const SectionMap kMapTrasfOneriPagati;  // QUAALTM_ 820
extern const SectionMap kMapTrasfCambi;  // QUAALTP_ 821
extern const SectionMap kMapTrasfLeaseBack;  // QUAALTC_ 822
extern const SectionMap kMapTrasfSPOrd;  // QUAALTRI_ 825
extern const SectionMap kMapTrasfSPSempl;  // QUAALTRI_ 827
extern const SectionMap kMapTrasfQuadroRS;  // QUAALTRI_ 840
extern const SectionMap kMapTrasfErogazioni;  // QUAALTRI_ 842
extern const SectionMap kMapTrasfAltriDati40;  // QUAALTRI_ 839
extern const SectionMap kMapTrasfAltriDati72;  // QUAALTRI_ 839
extern const SectionMap kMapTrasfAltriDati44;  // QUAALTRI_ 839
extern const SectionMap kMapCreaTestata;  // FRONTE_ 801
extern const SectionMap kMapAggiornaTestata;  // FRONTE_ 801

}  // namespace ctb
