// Chat between the sysop and the caller: a split screen for an ANSI caller,
// a line chat otherwise; only the sysop's Esc ends it.
#pragma once

#include "driver/supervise/supervise_state.h"

#include <cstdint>
#include <string>

namespace door {

// True while the sysop chats with the caller.
bool chatActive();

void chatMode();
void scrollChatHalf(ChatHalf half);
std::string wrapWord(const std::string& rowText, std::uint8_t key);
void putWrapped(std::uint8_t key);

}  // namespace door
