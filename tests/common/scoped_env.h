#pragma once
// Sets (or, with a null value, removes) an environment variable for a scope.
#include <cstdlib>
#include <optional>
#include <string>

namespace rs::test {

class ScopedEnv {
  public:
    ScopedEnv(const char* Name, const char* Value) : name_(Name) {
        if (const char* old = std::getenv(Name))
            old_ = old;
        if (Value != nullptr)
            ::setenv(Name, Value, 1);
        else
            ::unsetenv(Name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace rs::test
