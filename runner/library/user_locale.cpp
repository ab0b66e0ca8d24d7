#include "runner/library/user_locale.h"

UserLocale::UserLocale() {
    m_locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!m_locale) m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

UserLocale::~UserLocale() {
    if (m_locale) freelocale(m_locale);
}
