// The media control interface of music files and CD audio: command strings
// in, a reply text out. This machine has no music or CD devices to drive, so
// every command fails as an unknown device would and every reply is empty.
#pragma once

#include <cstdint>

constexpr uint32_t kMediaNoDevice = 1;

// 0 when the command succeeded, else an error code; the reply (replySize
// bytes, none when null) is always ended by a zero.
uint32_t MediaControl_Send(const char* command, char* reply, uint32_t replySize);
// The words of an error code, cut to size bytes with their zero.
void MediaControl_ErrorText(uint32_t code, char* text, uint32_t size);
