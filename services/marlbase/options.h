// Host options (one set per option handle) and the process-wide global options.
#ifndef XPSFILTER_SERVICES_MARLBASE_OPTIONS_H_
#define XPSFILTER_SERVICES_MARLBASE_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace marlbase {

class Options {
  public:
    void Set(std::uint32_t id, std::uint32_t value) { values_[id] = value; }
    std::optional<std::uint32_t> Find(std::uint32_t id) const;

  private:
    std::unordered_map<std::uint32_t, std::uint32_t> values_;
};

// Global options are shared by every thread of the process; both calls are thread-safe.
void SetGlobalOption(std::uint32_t id, std::span<const std::uint8_t> data, bool remove);
std::optional<std::vector<std::uint8_t>> FindGlobalOption(std::uint32_t id);

// The calling thread's stop question (see UTSetStopQuestion); StopAsked is false without one.
void SetStopQuestion(int (*question)(void* context), void* context);
bool StopAsked();

}  // namespace marlbase

#endif  // XPSFILTER_SERVICES_MARLBASE_OPTIONS_H_
