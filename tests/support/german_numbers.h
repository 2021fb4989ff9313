#pragma once

#include <string>

namespace corvane::test
{
// While alive, LC_NUMERIC is German (a decimal comma), compiled into a scratch folder with
// localedef so that no installed locale is needed; the previous locale comes back on
// destruction. `active()` is false when the machine cannot build it (no locale sources).
class GermanNumbers
{
public:
    GermanNumbers();
    ~GermanNumbers();
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    bool active() const { return isActive; }

private:
    std::string saved;
    bool isActive = false;
};
} // namespace corvane::test
