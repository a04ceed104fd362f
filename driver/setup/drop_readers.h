// The drop-file readers, one per BBS type. Each fills its fields of the
// caller record from dropFileDir (which ends with a backslash) or ends the
// program with a setup failure.
#pragma once

#include <string_view>

namespace door {

void readDoorSys();      // GAP: DOOR.SYS
void readDorinfoDef();   // RBBS: DORINFO1.DEF
void readDorinfoDefNamed(std::string_view name);  // the same format under another name (DORINFO3.DEF)
void readCallinfoBbs();  // WC: CALLINFO.BBS
void readSfdoorsDat();   // SF: SFDOORS.DAT
void readChainTxt();     // WWIV: CHAIN.TXT
void readTribbsSys();    // TRIBBS: TRIBBS.SYS
void readPcboardSys();   // PCB: PCBOARD.SYS and the USERS file
void readDoor32Sys();    // DOOR32: DOOR32.SYS

}  // namespace door
