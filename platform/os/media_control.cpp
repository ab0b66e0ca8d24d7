/*
 * Keeps no state and drives nothing: sending yields one fixed code, which the text function turns
 * into words.
 */
#include "platform/os/media_control.h"

#include <cstdio>

uint32_t MediaControl_Send(const char*, char* reply, uint32_t replySize) {
    if (reply && replySize > 0) reply[0] = '\0';
    return kMediaNoDevice;
}

void MediaControl_ErrorText(uint32_t code, char* text, uint32_t size) {
    if (!text || size == 0) return;
    std::snprintf(text, size, code == kMediaNoDevice ? "no media device on this system" : "media error %u", code);
}
