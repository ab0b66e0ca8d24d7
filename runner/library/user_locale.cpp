#include "runner/library/user_locale.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Building a locale costs milliseconds: once per thread, and again only when
// the variables that choose case mapping and date texts change.
struct ThreadLocale {
    locale_t locale = static_cast<locale_t>(0);
    std::string chosenBy;
    ~ThreadLocale() {
        if (locale) freelocale(locale);
    }
};

std::string ChosenBy() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        key += value ? value : "";
        key += '\n';
    }
    return key;
}

}  // namespace

locale_t UserLocale_Get() {
    thread_local ThreadLocale held;
    std::string key = ChosenBy();
    if (held.locale && key == held.chosenBy) return held.locale;
    if (held.locale) freelocale(held.locale);
    held.locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!held.locale) held.locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    held.chosenBy = std::move(key);
    return held.locale;
}
