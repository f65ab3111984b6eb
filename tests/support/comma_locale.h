#pragma once
// A C locale whose decimal separator is a comma, as a Qt application adopts it from a German
// or French environment (printf then writes 0,0362): the system's de_DE.UTF-8 where it is
// installed, else the one the test fixture comma_decimal_locale builds into
// VORLA_TEST_LOCALE_DIR.

#include <clocale>
#include <cstdlib>
#include <string>

namespace vorla::testing {

/// Switches every category of the C locale to de_DE.UTF-8 for its lifetime, then restores
/// the locale it found. Where no such locale exists, `active()` is false and `reason()`
/// says why; the test should then skip with that reason.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        constexpr const char* kName = "de_DE.UTF-8";
        if (!std::setlocale(LC_ALL, kName)) {
            // glibc reads LOCPATH at each setlocale: it points at the built locale for this
            // one look-up only.
            const char* previous = std::getenv("LOCPATH");
            const std::string previousPath = previous ? previous : "";
            ::setenv("LOCPATH", VORLA_TEST_LOCALE_DIR, 1);
            const bool found = std::setlocale(LC_ALL, kName) != nullptr;
            if (previous) {
                ::setenv("LOCPATH", previousPath.c_str(), 1);
            } else {
                ::unsetenv("LOCPATH");
            }
            if (!found) {
                reason_ = std::string("no comma-decimal locale: the system has no ") + kName + " and " +
                          VORLA_TEST_LOCALE_DIR +
                          " holds none (ctest builds it in the fixture comma_decimal_locale, with localedef "
                          "and Debian's locales package)";
                return;
            }
        }
        if (std::string(std::localeconv()->decimal_point) != ",") {
            reason_ = std::string(kName) + " does not write a decimal comma here";
            return;
        }
        active_ = true;
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }
    const std::string& reason() const { return reason_; }

private:
    std::string saved_;
    std::string reason_;
    bool active_ = false;
};

}  // namespace vorla::testing
