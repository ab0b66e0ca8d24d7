// The user's locale (from the environment) as a locale object of its own for
// one call: case mapping and date texts use it without touching the process
// locale, so other threads never see a switch.
#pragma once

#include <locale.h>

class UserLocale {
public:
    // The C locale when the environment names none that can be loaded.
    UserLocale();
    ~UserLocale();
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};
