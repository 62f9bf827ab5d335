// Where C++ ends in the services' C functions: no exception gets out of them.
#ifndef XPSFILTER_SERVICES_COMMON_XPSCOMMON_NO_THROW_H_
#define XPSFILTER_SERVICES_COMMON_XPSCOMMON_NO_THROW_H_

#include <cstdint>
#include <new>

namespace xpscommon {

// The result of `function`, or `on_failure` when it throws.
template <typename Function, typename Result>
Result NoThrow(Function&& function, Result on_failure) noexcept {
    try {
        return function();
    } catch (...) {
        return on_failure;
    }
}

// The status `function` gives; kOutOfMemory when it runs out of memory and kOtherFailure when it
// throws anything else.
template <std::uint16_t kOutOfMemory, std::uint16_t kOtherFailure, typename Function>
std::uint16_t NoThrowStatus(Function&& function) noexcept {
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kOtherFailure;
    }
}

}  // namespace xpscommon

#endif  // XPSFILTER_SERVICES_COMMON_XPSCOMMON_NO_THROW_H_
