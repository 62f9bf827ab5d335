// xpsfilter: the command-line host of the XPS filter.
#include <stdlib.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
#include "call_sink.h"
#include "diagnosis.h"
#include "dump_sink.h"
#include "filter_library.h"
#include "stream_cycle.h"
#include "xpsfilter/host.h"

namespace {

// Printed on stdout by --help, and on stderr by Usage after a wrong command line. The options are
// matched by hand in Batch and main, so a change to them there needs the same change in this text.
constexpr const char* kUsage =
    "usage: xpsfilter COMMAND [OPTIONS] FILE|DIR ...\n"
    "\n"
    "commands:\n"
    "  text FILE|DIR ...        the text, words and lines as they stand on the page (runs joined\n"
    "                           by where they stand, word spaces found from the fonts), a form\n"
    "                           feed between pages (UTF-8); directories are searched for *.xps\n"
    "                           example: xpsfilter text report.xps > report.txt\n"
    "  text --runs FILE|DIR ... the text of each glyph run, a line per run\n"
    "  text --layout FILE|DIR ...  the text in reading order: runs grouped into lines by\n"
    "                           baseline, top to bottom, left to right (graphics mode);\n"
    "                           --json gives the lines with page, position and size\n"
    "                           example: xpsfilter text --layout --json report.xps\n"
    "  svg FILE|DIR ... -o DIR  one page-N.svg per page, drawn from the graphics records, N\n"
    "                           zero-padded to the digits of the page count\n"
    "                           example: xpsfilter svg report.xps -o pages/\n"
    "  info FILE|DIR ...        one JSON object per file: documents, pages and sizes, fonts,\n"
    "                           properties, glyph runs, paths, pages that could not be read\n"
    "                           example: xpsfilter info report.xps\n"
    "  dump FILE [--text-only] [--extensions=MASK]\n"
    "                           every call the filter makes, one JSON object per line; MASK asks\n"
    "                           for new information beyond the base stream (1: text geometry)\n"
    "                           example: xpsfilter dump report.xps > report.jsonl\n"
    "\n"
    "options of text and info:\n"
    "  -            as an input: read the document from stdin (held in memory, up to 1 GiB)\n"
    "  -o PATH      write to PATH (- for stdout): a file for one input file, else a folder\n"
    "               that mirrors the inputs (NAME.txt or NAME.json for each NAME.xps)\n"
    "               example: xpsfilter text --jobs 8 -o texts/ archive/\n"
    "  --jobs N     read N files at a time (default: the number of cores)\n"
    "  --quiet      no progress bar on the terminal\n"
    "  --no-filename  text of several files to stdout: no \"==> FILE <==\" line before each,\n"
    "               a form feed between them instead\n"
    "\n"
    "  --help       this text\n"
    "  --version    the version of xpsfilter\n"
    "\n"
    "Each file that can't be read gets one line on stderr, FILE: reason; the other files are\n"
    "still read. Exit code 0, or 1 when a file failed, or 2 for a wrong command line.\n";

// Records go to stdout and messages to stderr, so that a redirected dump holds nothing but the
// sink's output. Each failure returns 1; a wrong command line was already turned away in main.
int Dump(const std::string& path, xpshost::StreamSettings settings) {
    const xpshost::FilterLibrary library;
    if (!library.IsLoaded()) {
        std::cerr << "xpsfilter: " << library.Error() << "\n";
        return 1;
    }
    // A unique_ptr does not call its deleter on null, so a failed open is never closed. Declared
    // after the library, the handle is also closed before the library object goes.
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        std::cerr << path << ": the file could not be opened\n";
        return 1;
    }
    xpshost::DumpSink host(std::cout);
    // The one sink is passed for both host arguments. An empty result means that the run itself
    // could not be made and is reported as lack of memory; troubles of the document are in the
    // CycleResult instead.
    const std::optional<xpshost::CycleResult> read =
        xpshost::ReadStream(library.Entries(), io.get(), settings, host, host);
    if (!read) {
        std::cerr << path << ": out of memory\n";
        return 1;
    }
    const xpshost::CycleResult& result = *read;
    // The sink is flushed before the stream, so that whatever it hands over goes out with the
    // stream's own flush. Both come ahead of the status checks: a file that fails half-way still
    // leaves the records written up to then.
    host.Flush();
    std::cout.flush();
    // The reason is worked out from the path, not from the status code. Tested before `stalled`,
    // so a file gets one message at most.
    if (result.open_status != 0) {
        std::cerr << path << ": " << xpshost::DiagnoseUnreadablePackage(path) << "\n";
        return 1;
    }
    if (result.stalled) {
        std::cerr << path << ": the filter stopped delivering sections\n";
        return 1;
    }
    return 0;
}

// Returns the exit code 2, so that a caller can report and leave in one statement: return
// Usage(...).
int Usage(const std::string& problem) {
    std::cerr << "xpsfilter: " << problem << "\n\n" << kUsage;
    return 2;
}

// A number from 1 to 1024, with nothing after it. from_chars stops at the first character that is
// no digit, so "8x" leaves `end` short of the text and is refused; "", "-1", "0" and "1025" are
// refused too.
std::optional<unsigned> ParseJobs(std::string_view text) {
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > 1024) {
        return std::nullopt;
    }
    return jobs;
}

// A decimal or 0x-prefixed hexadecimal mask.
std::optional<std::uint32_t> ParseMask(std::string_view text) {
    int base = 10;
    // from_chars takes no prefix, even in base 16: given "0x1F" it would read the 0 and stop at
    // the x. With the prefix removed it reads "1F", which is 31.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t mask = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mask, base);
    // A bare "0x" is empty by now and is refused. A number above 32 bits, such as 4294967296,
    // comes back as an error and does not wrap to 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return mask;
}

// Handles text, info and svg: options and inputs in any order, then the checks on how they
// combine, then the run. The library is loaded last, so a wrong command line returns 2 whether or
// not the library can be loaded.
int Batch(xpshost::Command command, const std::vector<std::string>& args) {
    // hardware_concurrency may return 0 when the number of cores is unknown; max keeps at least
    // one job.
    xpshost::BatchOptions options{.command = command,
                                  .jobs = std::max(1u, std::thread::hardware_concurrency())};
    // Only noted in the loop and judged after it, so that `--json --layout` means the same as
    // `--layout --json`.
    bool layout = false;
    bool json = false;
    bool runs = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--output") {
            if (i + 1 == args.size()) {
                return Usage(arg + " needs a path");
            }
            // Stepping `i` here keeps the path from being taken for an input on the next round.
            // The last -o wins: after `-o a -o -` the output is stdout again.
            options.output = args[++i];
            if (*options.output == "-") {
                options.output.reset();  // stdout
            }
        } else if (arg == "--jobs" || arg == "-j") {
            // The bound is tested before `i` moves, so `--jobs` as the last argument reads nothing
            // past the end and gets the same message as `--jobs x`.
            const std::optional<unsigned> jobs =
                i + 1 < args.size() ? ParseJobs(args[++i]) : std::nullopt;
            if (!jobs) {
                return Usage("--jobs needs a number from 1 to 1024");
            }
            options.jobs = *jobs;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--no-filename" && command == xpshost::Command::kText) {
            options.no_filename = true;
        } else if (arg == "--runs" && command == xpshost::Command::kText) {
            runs = true;
        } else if (arg == "--layout" && command == xpshost::Command::kText) {
            layout = true;
        } else if (arg == "--json" && command == xpshost::Command::kText) {
            json = true;
        } else if (arg.starts_with("-") && arg != "-") {
            // The options of text also land here when given to info or svg, because their branches
            // test the command as well. A lone "-" is let through and becomes an input.
            return Usage("unknown option " + arg);
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.inputs.empty()) {
        return Usage(args[0] + " needs a file or a folder");
    }
    if (json && !layout) {
        return Usage("--json goes with --layout");
    }
    if (runs && layout) {
        return Usage("--runs and --layout are two ways of writing the text: choose one");
    }
    if (runs) {
        options.command = xpshost::Command::kRuns;
    }
    if (layout) {
        // Only options.command changes; `command` keeps what the user typed.
        options.command = json ? xpshost::Command::kLayoutJson : xpshost::Command::kLayoutText;
    }
    // An `-o -` has reset the output above, so it is refused here just like a missing -o: a set of
    // pages needs a folder.
    if (command == xpshost::Command::kSvg && !options.output) {
        return Usage("svg needs -o DIR");
    }
    // One library object serves the whole batch and must outlive RunBatch, which gets it by
    // reference or by a copy of its own choosing.
    const xpshost::FilterLibrary library;
    if (!library.IsLoaded()) {
        std::cerr << "xpsfilter: " << library.Error() << "\n";
        return 1;
    }
    return xpshost::RunBatch(library, options);
}

}  // namespace

// Picks the command from the first argument; the options that follow belong to that command, so
// `--quiet text a.xps` is an unknown command. The return values are the exit codes promised in
// kUsage.
int main(int argc, char** argv) {
    // Has to come before the first use of the streams. From here on std::cout has its own buffer,
    // and output through C stdio would no longer keep its order with it.
    std::ios::sync_with_stdio(false);
    // libzip converts every directory entry's DOS time through mktime, and without TZ the C
    // library checks /etc/localtime with a stat for each call, under a lock that all workers
    // share. Naming the same zone once spares those calls; a TZ already set is kept.
    ::setenv("TZ", ":/etc/localtime", 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage("no command given");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        // The three literals are joined while compiling, so XPSFILTER_VERSION must be defined as a
        // quoted string.
        std::cout << "xpsfilter " XPSFILTER_VERSION "\n";
        return 0;
    }
    if (args[0] == "text") {
        return Batch(xpshost::Command::kText, args);
    }
    if (args[0] == "info") {
        return Batch(xpshost::Command::kInfo, args);
    }
    if (args[0] == "svg") {
        return Batch(xpshost::Command::kSvg, args);
    }
    if (args[0] == "dump") {
        std::string file;
        xpshost::StreamSettings settings;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--text-only") {
                settings.text_only = true;
            } else if (args[i].starts_with("--extensions=")) {
                // 13 is the length of "--extensions=", so `--extensions=0x3` passes on "0x3",
                // which gives 3. A changed option name needs a changed number.
                const std::optional<std::uint32_t> mask = ParseMask(args[i].substr(13));
                if (!mask) {
                    return Usage("--extensions= needs a number from 0 to 4294967295");
                }
                settings.extensions = *mask;
            } else if (args[i].starts_with("-") && args[i] != "-") {
                return Usage("unknown option " + args[i]);
            } else if (file.empty()) {
                file = args[i];
            } else {
                return Usage("dump reads one file");
            }
        }
        if (file.empty()) {
            return Usage("dump needs a file");
        }
        return Dump(file, settings);
    }
    // A document given without a command: say which command reads it.
    std::error_code error;
    // With an error_code, is_regular_file returns false instead of throwing when the path can't be
    // examined. The ending then decides, so a mistyped `missing.xps` still gets the hint.
    if (std::filesystem::is_regular_file(args[0], error) || args[0].ends_with(".xps")) {
        std::cerr << "xpsfilter: " << args[0] << " is no command; to read its text: xpsfilter text "
                  << args[0] << "\n(xpsfilter --help lists the commands)\n";
        return 2;
    }
    return Usage("unknown command " + args[0]);
}
