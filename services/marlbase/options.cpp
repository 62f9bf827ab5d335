#include "options.h"

#include <mutex>

namespace marlbase {
namespace {

struct GlobalOptions {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> values;
};

GlobalOptions& Globals() {
    static GlobalOptions globals;
    return globals;
}

}  // namespace

std::optional<std::uint32_t> Options::Find(std::uint32_t id) const {
    const auto found = values_.find(id);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void SetGlobalOption(std::uint32_t id, std::span<const std::uint8_t> data, bool remove) {
    GlobalOptions& globals = Globals();
    const std::lock_guard lock(globals.mutex);
    if (remove) {
        globals.values.erase(id);
        return;
    }
    globals.values[id].assign(data.begin(), data.end());
}

std::optional<std::vector<std::uint8_t>> FindGlobalOption(std::uint32_t id) {
    GlobalOptions& globals = Globals();
    const std::lock_guard lock(globals.mutex);
    const auto found = globals.values.find(id);
    if (found == globals.values.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

struct StopQuestion {
    int (*question)(void* context) = nullptr;
    void* context = nullptr;
};
thread_local StopQuestion stop_question;

}  // namespace

void SetStopQuestion(int (*question)(void* context), void* context) {
    stop_question = {question, question == nullptr ? nullptr : context};
}

bool StopAsked() {
    return stop_question.question != nullptr && stop_question.question(stop_question.context) != 0;
}

}  // namespace marlbase
