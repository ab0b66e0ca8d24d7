/*
 * Defines the shared header and option records with their defaults.
 */
#include "runner/core/game_options.h"

GameHeader g_Header;
GameOptions g_Options;
std::string g_GameName;
uint32_t g_HeaderWindowFlags = 0;
bool g_HeaderLoaded = false;
