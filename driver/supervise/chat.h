// Chat between the sysop and the caller: a split screen for an ANSI caller,
// a line chat otherwise; only the sysop's Esc ends it.
#pragma once

#include "driver/term/video.h"

#include <array>
#include <cstdint>
#include <string>

namespace door {

extern bool inChat;
// True while the sysop chats with the caller.
bool chatActive();
extern ScreenImage chatScreen;
// Four screen rows read back from the local screen.
extern std::array<std::uint8_t, 640> chatRows;

enum class ChatHalf { sysopHalf, callerHalf };

void chatMode();
void scrollChatHalf(ChatHalf half);
std::string wrapWord(const std::string& rowText, std::uint8_t key);
void putWrapped(std::uint8_t key);

}  // namespace door
