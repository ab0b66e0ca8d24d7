// Builtins of services that exist only on other platforms (consoles, phones,
// advertising, social networks, tilt sensors, haptics, phone tiles): here they
// keep their names, argument counts and result kinds and do nothing.
#pragma once

void OtherPlatform_RegisterFunctions();

// The debug console's lines of the phone-tile builtins.
constexpr const char* kWinPhoneUnsupported = "Windows Phone functionality not supported on this platform\n";
