// JSON as every output writes it: a streaming writer that places the commas and escapes the
// strings, appending to a string.
#ifndef XPSFILTER_HOST_OUTPUTS_JSON_H_
#define XPSFILTER_HOST_OUTPUTS_JSON_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_text.h"

namespace xpshost {

// Appends `text` (UTF-8) as a JSON string, quotes included; bytes that are no well-formed UTF-8
// (a file name, say) become U+FFFD, so that the line stays valid JSON.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);

// Writes values into `out` as they are given: a value after another in an array or object gets
// its comma, a key's value follows its colon. Numbers are written as the outputs write them:
// integers in decimal, other numbers to six significant digits (AppendShortNumber), null for
// those that are not finite. The caller
// gives well-nested calls; nesting has no bound of its own.
class JsonWriter {
  public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& BeginObject() { return Open('{'); }
    JsonWriter& EndObject() { return Close('}'); }
    JsonWriter& BeginArray() { return Open('['); }
    JsonWriter& EndArray() { return Close(']'); }
    // A key the program names: written in one append when it needs no escapes, as the
    // program's keys do not.
    template <std::size_t N>
    JsonWriter& Key(const char (&key)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const auto byte = static_cast<unsigned char>(key[i]);
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') {
                return Key(std::string_view(key, N - 1));
            }
        }
        // The comma, the quoted key and its colon in one append.
        char quoted[N + 3];
        std::size_t at = 0;
        if (NeedsComma()) {
            quoted[at++] = ',';
        }
        quoted[at++] = '"';
        std::memcpy(quoted + at, key, N - 1);
        at += N - 1;
        quoted[at++] = '"';
        quoted[at++] = ':';
        out_.append(quoted, at);
        after_key_ = true;
        return *this;
    }
    JsonWriter& Key(std::string_view key) {
        BeforeValue();
        AppendJsonString(out_, key);
        out_ += ':';
        after_key_ = true;
        return *this;
    }
    JsonWriter& String(std::string_view text) {
        BeforeValue();
        AppendJsonString(out_, text);
        return *this;
    }
    JsonWriter& Int(std::int64_t value) {
        BeforeValue();
        AppendInteger(out_, value);
        return *this;
    }
    // An array of `count` integers, value_at(0) to value_at(count - 1), written in one go.
    template <typename ValueAt>
    JsonWriter& Ints(std::size_t count, const ValueAt& value_at) {
        BeforeValue();
        out_ += '[';
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) {
                out_ += ',';
            }
            AppendInteger(out_, value_at(i));
        }
        out_ += ']';
        return *this;
    }
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A count from 1, or null for 0 and below (an unknown target).
    JsonWriter& OrdinalOrNull(int value) { return value > 0 ? Int(value) : Null(); }

  private:
    JsonWriter& Open(char bracket) {
        BeforeValue();
        out_ += bracket;
        ++depth_;
        if (depth_ > kInPlace) {
            deeper_.resize(depth_ - kInPlace);
        }
        HasValues() = 0;
        return *this;
    }
    JsonWriter& Close(char bracket) {
        out_ += bracket;
        depth_ -= depth_ > 0 ? 1 : 0;
        return *this;
    }
    // Whether a value now follows another in its container (and notes that one is there).
    bool NeedsComma() {
        if (after_key_) {
            after_key_ = false;
            return false;
        }
        if (depth_ == 0) {
            return false;
        }
        char& has_values = HasValues();
        const bool comma = has_values != 0;
        has_values = 1;
        return comma;
    }
    // Writes the comma before a value that follows another in its container.
    void BeforeValue() {
        if (NeedsComma()) {
            out_ += ',';
        }
    }
    // Whether the innermost open container holds a value yet.
    char& HasValues() {
        return depth_ <= kInPlace ? in_place_[depth_ - 1] : deeper_[depth_ - kInPlace - 1];
    }

    std::string& out_;
    // For each open container, whether it holds a value yet: the first levels in place, so
    // that a line of JSON costs no allocation, deeper ones (an outline's nesting) in the heap.
    static constexpr std::size_t kInPlace = 16;
    char in_place_[kInPlace] = {};
    std::vector<char> deeper_;
    std::size_t depth_ = 0;
    bool after_key_ = false;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_JSON_H_
