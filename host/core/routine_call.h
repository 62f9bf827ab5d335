// A call of one of the host's routines as the host received it: the routine's ID, its integer
// arguments and a copy of its data block or text.
#ifndef XPSFILTER_HOST_CORE_ROUTINE_CALL_H_
#define XPSFILTER_HOST_CORE_ROUTINE_CALL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace xpshost {

// The integer arguments of a call, held in place: no routine takes more than four, and a call
// then costs no allocation for them. An index past the last reads as 0.
class CallArgs {
  public:
    static constexpr std::size_t kMax = 4;

    CallArgs() = default;
    // Keeps the first kMax values.
    CallArgs(std::initializer_list<std::int64_t> values) : size_(std::min(values.size(), kMax)) {
        std::copy_n(values.begin(), size_, values_.begin());
    }

    // The names of a standard container, for loops and for the tests' printing.
    // NOLINTBEGIN(readability-identifier-naming)
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::int64_t operator[](std::size_t index) const { return index < size_ ? values_[index] : 0; }
    const std::int64_t* begin() const { return values_.data(); }
    const std::int64_t* end() const { return values_.data() + size_; }
    // NOLINTEND(readability-identifier-naming)
    friend bool operator==(const CallArgs& a, const CallArgs& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    std::array<std::int64_t, kMax> values_{};
    std::size_t size_ = 0;
};

// A routine call as the host received it.
struct RoutineCall {
    int id = 0;
    CallArgs args;                   // integer arguments in order, without the user words
    std::vector<std::uint8_t> data;  // the data block of OutGraphic, OutGraphicAttr, OutPageHeader
    std::vector<std::uint16_t> units;  // the text of OutFontName and OutDocProperty, no final zero
};

// A data block as a record of the filter's headers (graphics.h, filter.h), or nothing when the
// block is shorter than the record.
template <typename Record>
std::optional<Record> RecordAs(std::span<const std::uint8_t> data) {
    if (data.size() < sizeof(Record)) {
        return std::nullopt;
    }
    Record record;
    std::memcpy(&record, data.data(), sizeof(Record));
    return record;
}

// The call's data block as such a record.
template <typename Record>
std::optional<Record> DataAs(const RoutineCall& call) {
    return RecordAs<Record>(call.data);
}

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_ROUTINE_CALL_H_
