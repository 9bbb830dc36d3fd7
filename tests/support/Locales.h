#pragma once

// Running a test under a desktop's locale. On Unix, QCoreApplication sets the C library's locale from
// LANG; from then on everything that formats or parses through the C library follows the desktop's
// decimal separator. Under de_DE, sl_SI and tr_TR that separator is a comma.

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

// Switches the C library's locale for its lifetime, as a desktop session does, and back afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name, int category = LC_ALL) : category_(category) {
        if (const char* current = std::setlocale(category, nullptr)) previous_ = current;
        active_ = std::setlocale(category, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(category_, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the machine lacks the locale; the test must then fail, never pass under C.
    bool active() const { return active_; }

private:
    int category_;
    std::string previous_;
    bool active_ = false;
};

inline std::string MissingLocaleMessage(const char* name) {
    return std::string("locale ") + name + " is not installed on this machine; ./run test generates it";
}

// The locales the number and text tables run under: C, and three decimal-comma desktops, the Turkish
// one with its own case rules (no upper-case "I" for "i", no lower-case "i" for "I").
inline constexpr const char* TestLocales[] = {"C", "de_DE.UTF-8", "sl_SI.UTF-8", "tr_TR.UTF-8"};

// A fixture that runs each case once per locale of TestLocales, on top of the fixture Base
// (instantiate it with RUN_UNDER_EACH_LOCALE).
template <typename Base = ::testing::Test>
class UnderEachLocaleOf : public Base, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(locale_.active()) << MissingLocaleMessage(this->GetParam());
        Base::SetUp();
    }

private:
    ScopedLocale locale_{this->GetParam()};
};
using UnderEachLocale = UnderEachLocaleOf<>;

inline std::string LocaleTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

#define RUN_UNDER_EACH_LOCALE(Suite) \
    INSTANTIATE_TEST_SUITE_P(Locale, Suite, ::testing::ValuesIn(TestLocales), LocaleTestName)
