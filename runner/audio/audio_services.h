// What start-up and shut-down ask of audio.
#pragma once

void Sound_RegisterFunctions();
void SND_Init();
bool Sound_Prepare();
void Audio_Prepare();
void SND_Quit();
void Sound_Free();
void Audio_SetEnabled(bool enabled);
void Audio_SetDebug(bool enabled);
void Audio_Tick();      // both sound layers, once per frame
void Audio_StopAll();
