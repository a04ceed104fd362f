// The seven drop-file readers, one per BBS type. Each fills its fields of the
// caller record from dropFileDir (which ends with a backslash) or ends the
// program with a setup failure.
#pragma once

namespace door {

void readDoorSys();      // GAP: DOOR.SYS
void readDorinfoDef();   // RBBS: DORINFO1.DEF
void readCallinfoBbs();  // WC: CALLINFO.BBS
void readSfdoorsDat();   // SF: SFDOORS.DAT
void readChainTxt();     // WWIV: CHAIN.TXT
void readTribbsSys();    // TRIBBS: TRIBBS.SYS
void readPcboardSys();   // PCB: PCBOARD.SYS and the USERS file

}  // namespace door
