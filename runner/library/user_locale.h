// The user's locale (from the environment) as a locale object apart from the
// process locale: case mapping and date texts use it without switching the
// process locale, so other threads never see a switch.
#pragma once

#include <locale.h>

// Built at the first call on each thread and kept (rebuilt only when LC_ALL,
// LC_CTYPE, LC_TIME or LANG change); the C locale when the environment names
// none that can be loaded.
locale_t UserLocale_Get();
