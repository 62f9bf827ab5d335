#include "cli/inputs.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// XPS and OpenXPS documents, whatever the case of their extension.
bool IsXpsName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xps" || extension == ".oxps";
}

std::string FolderProblem(const std::error_code& error) {
    return "the folder can't be read: " + SystemReason(error);
}

// The .xps files under `folder`, and one job with an error for each folder or entry that can't
// be read. Folders are walked from a list of those still to read, so that no depth of nesting
// can exhaust the stack; symbolic links to folders are not followed.
void AddFolder(const std::string& folder, std::vector<Job>& jobs) {
    std::vector<Job> found;
    std::vector<fs::path> pending{fs::path(folder)};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(current, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path& path = it->path();
            std::error_code kind_error;
            if (fs::is_directory(it->symlink_status(kind_error))) {
                pending.push_back(path);
                continue;
            }
            if (!IsXpsName(path)) {
                continue;
            }
            const fs::file_status target = it->status(kind_error);
            const fs::path relative = path.lexically_relative(folder);
            if (kind_error) {
                found.push_back({path.string(), relative, SystemReason(kind_error)});
            } else if (fs::is_regular_file(target)) {
                found.push_back({path.string(), relative, ""});
            }
        }
        if (error) {
            found.push_back({current.string(), {}, FolderProblem(error)});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Job& a, const Job& b) { return a.path < b.path; });
    if (found.empty()) {
        jobs.push_back({folder, {}, "a folder without .xps files"});
    }
    jobs.insert(jobs.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
}

}  // namespace

std::vector<Job> ExpandInputs(const std::vector<std::string>& arguments) {
    std::vector<Job> jobs;
    for (const std::string& argument : arguments) {
        if (argument == "-") {
            jobs.push_back({argument, "stdin.xps", "", Job::kStdin});
            continue;
        }
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            AddFolder(argument, jobs);
        } else {
            jobs.push_back(FileJob(argument));
        }
    }
    return jobs;
}

}  // namespace xpshost
