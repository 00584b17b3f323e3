// Test helper: sets the process's time zone to UTC for as long as it lives, so dates that the readers
// convert as local time give known seconds; the previous zone comes back afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolvex::test {

class utc_zone {
  public:
    utc_zone() {
        if (const char* zone = std::getenv("TZ"))
            saved_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~utc_zone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    utc_zone(const utc_zone&) = delete;
    utc_zone& operator=(const utc_zone&) = delete;

  private:
    std::optional<std::string> saved_;
};

} // namespace tolvex::test
